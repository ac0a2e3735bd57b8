// tolu: the editor in a window.
#include "frame/program.h"
#include "platform/datadir.h"
#include "platform/pc.h"
#include "sdl_host.h"

#include <cstdio>

int main() {
    tolu::sdl::SdlHost host(
        tolu::host::installed_datadir(tolu::host::self_exe(), TOLU_DATADIR_REL));
    tolu::host::install(&host);
    int status = tolu::program();
    host.shutdown();
    std::fflush(nullptr);
    return status;
}
