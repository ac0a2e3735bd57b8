// SPDX-License-Identifier: GPL-3.0-or-later
#include "key_script.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

using tolu::script::parse;
using tolu::script::Step;

// The steps as text: a key as "ascii/SCAN" (scan in hex), a shot as
// "shot(FILE)", a pause as "pause(MS)", separated by spaces.
std::string steps_text(const std::vector<Step>& steps) {
    std::string s;
    for (const Step& step : steps) {
        // The space goes in front of every step but the first, so an empty list gives "", which is
        // what the empty script in the table expects.
        if (!s.empty()) s += ' ';
        if (step.kind == Step::Kind::shot) {
            s += "shot(" + step.file + ")";
        } else if (step.kind == Step::Kind::pause) {
            s += "pause(" + std::to_string(step.ms) + ")";
        } else {
            char buf[16];
            std::snprintf(buf, sizeof buf, "%d/%02X", step.key.ascii, step.key.scan);
            s += buf;
        }
    }
    return s;
}

// One script and the steps it must give, in the notation of steps_text.
struct KeysCase {
    const char* script;
    const char* steps;
};

TEST(KeyScript, ParsesKeysAndShots) {
    // Keys with no character have ascii 0 and are told apart by scan alone. A control letter keeps
    // the scan of its plain key and takes its place in the alphabet as ascii: <C-z> is 26/2C.
    const KeysCase cases[] = {
        {"", ""},
        {"aA1!", "97/1E 65/1E 49/02 33/02"},
        {" >~", "32/39 62/34 126/29"},
        {"<Enter><Tab><Esc><BS><Space>", "13/1C 9/0F 27/01 8/0E 32/39"},
        {"<F1><F10><Left><Right><Up><Down>", "0/3B 0/44 0/4B 0/4D 0/48 0/50"},
        {"<Home><End><PgUp><PgDn><Ins><Del>", "0/47 0/4F 0/49 0/51 0/52 0/53"},
        {"<C-a><C-z><A-x>", "1/1E 26/2C 0/2D"},
        {"<lt>", "60/33"},
        // Line breaks and other control bytes are not keys, not even inside <...>.
        {"a\nb\r\n\tc\x7f\x01", "97/1E 98/30 99/2E"},
        {"<En\nter>", "13/1C"},
        {"x<shot a.png>y", "120/2D shot(a.png) 121/15"},
        {"<shot  dir/b c.png>", "shot(dir/b c.png)"},
        {"<shot a.png><shot b.png>", "shot(a.png) shot(b.png)"},
        {"a<pause 1500>b<pause 0><pause  3600000>",
         "97/1E pause(1500) 98/30 pause(0) pause(3600000)"},
        {"<pa\nuse 12\n0>", "pause(120)"},
        {"<pause 00000000042>", "pause(42)"},
    };
    for (const KeysCase& c : cases) {
        auto parsed = parse(c.script);
        // The message is streamed only when the check fails, so error is not dereferenced when
        // there is none.
        EXPECT_FALSE(parsed.error) << c.script << ": " << parsed.error->message;
        EXPECT_EQ(steps_text(parsed.steps), c.steps) << "script: " << c.script;
    }
}

struct ErrorCase {
    const char* script;
    std::size_t offset;
    int line, column;
    const char* message;
};

TEST(KeyScript, ReportsTheFirstFaultWithItsPosition) {
    // A fault is placed at the '<' that opens the name, not where reading stopped. In "a<b<Enter>"
    // a second '<' comes before any '>', so the first one, at offset 1, is at fault. 3600001 is
    // one past the longest pause, which the table above accepts.
    const ErrorCase cases[] = {
        {"<Foo>", 0, 1, 1, "unknown key name <Foo>"},
        {"ab\ncd<F11>", 5, 2, 3, "unknown key name <F11>"},
        {"<enter>", 0, 1, 1, "unknown key name <enter>"},
        {"<C-A>", 0, 1, 1, "unknown key name <C-A>"},
        {"<F0>", 0, 1, 1, "unknown key name <F0>"},
        {"<F01>", 0, 1, 1, "unknown key name <F01>"},
        {"<>", 0, 1, 1, "unknown key name <>"},
        {"<shotx>", 0, 1, 1, "unknown key name <shotx>"},
        {"x\n\n  <Enter", 5, 3, 3, "'<' without its closing '>'"},
        {"a<b<Enter>", 1, 1, 2, "'<' without its closing '>'"},
        {"<shot>", 0, 1, 1, "<shot> needs a file name: <shot FILE>"},
        {"<shot   >", 0, 1, 1, "<shot> needs a file name: <shot FILE>"},
        {"ok\xC3\xA9", 2, 1, 3, "byte 0xC3 is not a printable ASCII character"},
        {"<Foo><Bar>", 0, 1, 1, "unknown key name <Foo>"},
        {"<pause>", 0, 1, 1, "<pause> needs milliseconds, at most 3600000: <pause MS>"},
        {"a<pause 1.5>", 1, 1, 2, "<pause> needs milliseconds, at most 3600000: <pause MS>"},
        {"<pause -1>", 0, 1, 1, "<pause> needs milliseconds, at most 3600000: <pause MS>"},
        {"<pause 3600001>", 0, 1, 1, "<pause> needs milliseconds, at most 3600000: <pause MS>"},
        {"<pause 99999999999>", 0, 1, 1, "<pause> needs milliseconds, at most 3600000: <pause MS>"},
        {"<pausex>", 0, 1, 1, "unknown key name <pausex>"},
    };
    for (const ErrorCase& c : cases) {
        auto parsed = parse(c.script);
        // An assertion, not an expectation: the lines below dereference error.
        ASSERT_TRUE(parsed.error) << "script: " << c.script;
        EXPECT_EQ(parsed.error->at.offset, c.offset) << "script: " << c.script;
        EXPECT_EQ(parsed.error->at.line, c.line) << "script: " << c.script;
        EXPECT_EQ(parsed.error->at.column, c.column) << "script: " << c.script;
        EXPECT_EQ(parsed.error->message, c.message) << "script: " << c.script;
    }
}

// Read a byte at a time, a script gives what it gives whole; a name between
// '<' and '>' longer than a path may be is a fault, found without holding
// more of it.
TEST(KeyScript, ReadAsAStream) {
    const std::string script = "ab\n<shot x.png><Enter><C-a>\x01<F1><pa\nuse 25>z";
    std::size_t at = 0;
    // Gives one byte a call however many are asked for, so every name is split across reads; 0
    // means the end of the script.
    tolu::script::Reader one_byte([&](char* data, std::size_t n) -> std::size_t {
        if (at == script.size() || n == 0) return 0;
        *data = script[at++];
        return 1;
    });
    std::vector<Step> steps;
    while (auto step = one_byte.next()) steps.push_back(*step);
    // The loop ends at a fault as well as at the end of the script; this tells the two apart.
    EXPECT_FALSE(one_byte.error());
    EXPECT_EQ(steps_text(steps), steps_text(parse(script).steps));
    // The fixed text catches a mistake that both ways of reading share. The line break and the 01h
    // byte leave no step.
    EXPECT_EQ(steps_text(steps), "97/1E 98/30 shot(x.png) 13/1C 1/1E 0/3B pause(25) 122/2C");

    // "shot " is five characters, so this name is exactly MAX_NAME long and still passes; the next
    // one is five over.
    const std::string longest = "<shot " + std::string(tolu::script::MAX_NAME - 5, 'n') + ">";
    EXPECT_FALSE(parse(longest).error);
    auto too_long = parse("ab\n<shot " + std::string(tolu::script::MAX_NAME, 'n') + ">");
    ASSERT_TRUE(too_long.error);
    EXPECT_EQ(too_long.error->at.offset, 3u);
    EXPECT_EQ(too_long.error->message, "more than 4112 characters between '<' and '>'");
    // The steps before the fault are kept.
    EXPECT_EQ(steps_text(too_long.steps), "97/1E 98/30");

    // a look ahead finds the fault the steps stop at, before any is taken
    const std::string faulty = "abc<Foo>";
    std::size_t from = 0;
    tolu::script::Reader ahead([&](char* data, std::size_t n) {
        std::size_t take = std::min(n, faulty.size() - from);
        // At the end from equals the size, which copy allows, and nothing is taken.
        faulty.copy(data, take, from);
        from += take;
        return take;
    });
    // 1 << 20 is far more than the eight bytes of the script, so the look ahead gets as far as
    // <Foo>.
    auto fault = ahead.look_ahead(1 << 20);
    ASSERT_TRUE(fault);
    EXPECT_EQ(fault->message, "unknown key name <Foo>");
    // Looking ahead used up no step: the first key is still to come.
    EXPECT_EQ(ahead.next()->key.ascii, 'a');
}

TEST(KeyScript, DescribesAnErrorForStderr) {
    auto parsed = parse("ab\ncd<F11>");
    ASSERT_TRUE(parsed.error);
    // The caller's name for the source leads, then line and column; the offset closes the text.
    EXPECT_EQ(tolu::script::describe(*parsed.error, "stdin"),
              "stdin:2:3: unknown key name <F11> (byte offset 5)");
}

} // namespace
