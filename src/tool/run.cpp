// SPDX-License-Identifier: GPL-3.0-or-later
// The main wrapper of the tools: messages and exit statuses.
#include "tool.h"

#include "cli.h"

#include <cstdio>
#include <cstring>
#include <new>

namespace tolu::tool {

void report(const char* program, const std::string& message) {
    std::fprintf(stderr, "%s: %s\n", program, message.c_str());
}

int run(const char* program, const char* usage, int argc, char** argv,
        const std::function<int()>& body) {
    // Looked for before body runs, so the first of the two wins over bad arguments anywhere. After
    // "--" the words are left to body, even "--help".
    for (int i = 1; i < argc && std::strcmp(argv[i], "--") != 0; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) return cli::print(program, usage);
        if (std::strcmp(argv[i], "--version") == 0) return cli::print_version(program);
    }
    io::remove_temporaries_on_signals();
    try {
        return body();
    } catch (const Usage& u) {
        // Usage does not derive from std::exception, so it needs its own handler; bad_alloc does,
        // and must come before it.
        return cli::bad_usage(program, u.message);
    } catch (const std::bad_alloc&) {
        report(program, "out of memory");
    } catch (const std::exception& e) {
        report(program, e.what());
    }
    // Reached only after one of the two reports above.
    return BAD_DATA;
}

} // namespace tolu::tool
