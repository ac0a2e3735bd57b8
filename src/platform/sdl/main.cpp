// tolu: the editor in a window.
#include "datadir.h"
#include "frame/program.h"
#include "platform/pc.h"
#include "sdl_host.h"

#include <cstdio>

int main() {
    tolu::sdl::SdlHost host(tolu::sdl::installed_datadir(tolu::sdl::self_exe(), TOLU_DATADIR_REL));
    tolu::host::install(&host);
    int status = tolu::program();
    host.shutdown();
    std::fflush(nullptr);
    return status;
}
