// tolu: the editor in a window.
#include "datadir.h"
#include "frame/program.h"
#include "platform/pc.h"
#include "sdl_host.h"

#include <cstdio>

int main() {
    tolu::sdl::SdlHost host;
    tolu::host::install(&host);
    std::string data = tolu::sdl::installed_datadir(tolu::sdl::self_exe(), TOLU_DATADIR_REL);
    if (!data.empty()) tolu::setdatadir(data.c_str());
    int status = tolu::program();
    host.shutdown();
    std::fflush(nullptr);
    return status;
}
