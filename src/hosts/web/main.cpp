// SPDX-License-Identifier: GPL-3.0-or-later
// tolu in a browser tab: the editor in the page's canvas, its folder in the
// browser's storage. The page (page/page.js) prepares the file system and
// the canvas, then runs this.
#include "frame/program.h"
#include "web_host.h"

#include <unistd.h>

int main() {
    if (chdir(tolu::web::DOCUMENTS) != 0) return 1;
    static tolu::web::WebHost host;
    tolu::host::install(&host);
    int status = tolu::program();
    host.finish(status);
    return status;
}
