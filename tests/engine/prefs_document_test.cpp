// Reading the stored preference text: every entry that can be read is kept, what cannot is counted
// and named, and what the store writes always reads back whole.
#include "engine/prefs_document.h"

#include <gtest/gtest.h>

#include <iterator>
#include <random>
#include <string>

namespace {

using engine::FormatPrefsDocument;
using engine::ParsePrefsDocument;
using engine::PrefsEntries;

// Each row gives a text and what reading it must yield. The rows put the fault before, between,
// inside and after good entries, so a reader that gave up at the first fault would lose entries
// such as "c" and fail.
TEST(PrefsDocument, KeepsEveryReadableEntryAndCountsTheRest) {
    struct Case {
        const char* why;
        std::string text;
        PrefsEntries kept;
        bool damaged;
        // Damage and loss are counted apart: a text cut off before its closing brace, or missing a
        // comma, is damaged but loses no entry, so it expects 0. A name given twice counts 1, for
        // the earlier value that was replaced.
        int unreadable;
    };
    const Case cases[] = {
        {"as the store writes it",
         "{\n \"a\": \"1\",\n \"b\": \"2\"\n}\n",
         {{"a", "1"}, {"b", "2"}},
         false,
         0},
        {"empty", "{}", {}, false, 0},
        {"one line with escapes",
         R"({"a\u0041": "x\"y\\", "b": ""})",
         {{"aA", "x\"y\\"}, {"b", ""}},
         false,
         0},
        {"a number among texts",
         "{\n \"a\": \"1\",\n \"b\": 2,\n \"c\": \"3\"\n}\n",
         {{"a", "1"}, {"c", "3"}},
         true,
         1},
        {"a nested object", "{\"a\": {\"x\": [\"y\", \"}\"]}, \"c\": \"3\"}", {{"c", "3"}}, true, 1},
        {"a value that is not UTF-8", "{\n \"a\": \"\xff\xfe\",\n \"c\": \"3\"\n}\n", {{"c", "3"}}, true, 1},
        {"a name that is not UTF-8", "{\n \"\xc3\": \"1\",\n \"c\": \"3\"\n}\n", {{"c", "3"}}, true, 1},
        {"a bad escape", "{\n \"a\": \"\\q\",\n \"c\": \"3\"\n}\n", {{"c", "3"}}, true, 1},
        {"a line broken inside a value", "{\n \"a\": \"1,\n \"b\": \"2\"\n}\n", {{"b", "2"}}, true, 1},
        {"a line of noise", "{\n \"a\": \"1\",\n #!%\n \"b\": \"2\"\n}\n", {{"a", "1"}, {"b", "2"}}, true, 1},
        {"cut off inside an entry", "{\n \"a\": \"1\",\n \"b\": \"2", {{"a", "1"}}, true, 1},
        {"cut off before the brace", "{\n \"a\": \"1\"", {{"a", "1"}}, true, 0},
        {"a missing comma", "{\n \"a\": \"1\"\n \"b\": \"2\"\n}", {{"a", "1"}, {"b", "2"}}, true, 0},
        {"a name twice: the later wins", R"({"a": "1", "a": "2"})", {{"a", "2"}}, true, 1},
        {"a damaged first byte",
         "\x01{\n \"a\": \"1\",\n \"b\": \"2\"\n}\n",
         {{"a", "1"}, {"b", "2"}},
         true,
         1},
        {"a list", "[\"a\"]", {}, true, 1},
        {"nothing", "", {}, true, 1},
        {"text after the end", "{\"a\": \"1\"} {\"b\": \"2\"}", {{"a", "1"}}, true, 0},
        {"a value over the cap",
         "{\"a\": \"" + std::string(engine::kMaxPrefsValueBytes + 1, 'v') + "\", \"b\": \"2\"}",
         {{"b", "2"}},
         true,
         1},
        {"a name over the cap",
         "{\"" + std::string(engine::kMaxPrefsNameBytes + 1, 'n') + "\": \"1\", \"b\": \"2\"}",
         {{"b", "2"}},
         true,
         1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        engine::PrefsDocument doc = ParsePrefsDocument(c.text);
        EXPECT_EQ(doc.entries, c.kept);
        EXPECT_EQ(doc.damaged, c.damaged);
        EXPECT_EQ(doc.unreadable, c.unreadable);
        // The problem text must be filled exactly when the document is damaged, so either one can
        // stand for the other.
        EXPECT_EQ(doc.problem.empty(), !c.damaged);
        EXPECT_EQ(doc.problem.find('\n'), std::string::npos) << "one line for the log: " << doc.problem;
    }
}

TEST(PrefsDocument, ATextOverTheCapIsDamagedAndOnlyItsStartIsRead) {
    std::string text = "{\n \"a\": \"1\",\n \"b\": \"" + std::string(60000, 'x') + "\",\n";
    // Each name is made from the text's current length, which grows on every pass, so no two names
    // are alike and no duplicate adds damage of its own. The loop stops once the text is past the
    // cap, which puts "last" wholly beyond it.
    while (text.size() <= engine::kMaxPrefsDocumentBytes)
        text += " \"c" + std::to_string(text.size()) + "\": \"3\",\n";
    text += " \"last\": \"9\"\n}\n";
    engine::PrefsDocument doc = ParsePrefsDocument(text);
    EXPECT_TRUE(doc.damaged);
    EXPECT_NE(doc.problem.find("larger than"), std::string::npos) << doc.problem;
    EXPECT_EQ(doc.entries.at("a"), "1");
    EXPECT_EQ(doc.entries.count("last"), 0u) << "nothing past the cap is read";
}

TEST(PrefsDocument, WhatIsWrittenReadsBackWhole) {
    // The samples hold what escaping could spoil: quotes, backslashes, control bytes, multi-byte
    // UTF-8 and an empty name. The last one has a name and a value of exactly the permitted
    // length; with the refusals one byte above, tested further down, it fixes both limits as
    // inclusive.
    const PrefsEntries samples[] = {
        {},
        {{"KEY+/=", "SPjdrAgKBpg="}, {"MusicPreference", ""}},
        {{"quote\"back\\slash", "line\nbreak\ttab\x01"},
         {"\xc3\xa9t\xc3\xa9", "\xe2\x82\xac"},
         {"", "empty name"}},
        {{std::string(engine::kMaxPrefsNameBytes, 'n'), std::string(engine::kMaxPrefsValueBytes, 'v')}},
    };
    for (const PrefsEntries& entries : samples) {
        auto text = FormatPrefsDocument(entries);
        ASSERT_TRUE(text.ok()) << text.error();
        engine::PrefsDocument doc = ParsePrefsDocument(*text);
        EXPECT_FALSE(doc.damaged) << doc.problem;
        EXPECT_EQ(doc.entries, entries);
    }
}

// A backend saves after every frame that changed the store: the kept formatter must write, after any
// run of changes, the very text (or refusal) the whole document's formatting gives.
TEST(PrefsDocument, AKeptFormatterWritesWhatFormattingTheWholeWrites) {
    // The seed is fixed and the standard defines the sequence of std::mt19937, so a failure at
    // some step comes back at the same step on the next run.
    std::mt19937 rng(9);
    const std::string names[] = {
        "Coins", "KEY+/=", "quote\"back\\slash", "\xc3\xa9t\xc3\xa9", "", "z", "Best", "line\nbreak",
        "a",     "ab"};
    // The value "\xff" is not UTF-8 and makes formatting fail for as long as some name holds it. A
    // name holds it about 3 times in 32 (3/4 set, 1/8 of the values), so with ten names roughly a
    // third of the steps succeed and the others compare refusals.
    const std::string values[] = {"1",    "SPjdrAgKBpg=",        "", "tab\there\x01", "\xe2\x82\xac",
                                  "\xff", std::string(300, 'v'), "2"};
    // One formatter lives through all the steps, so whatever it keeps from an earlier call, a
    // refused one included, is put to the test by the next change.
    engine::PrefsDocumentFormatter formatter;
    PrefsEntries entries;
    for (int step = 0; step < 2000; ++step) {
        const std::string& name = names[rng() % std::size(names)];
        // An erase may name an absent entry, and a set may repeat the value already there, so
        // steps that change nothing are covered too.
        if (rng() % 4 == 0)
            entries.erase(name);
        else
            entries[name] = values[rng() % std::size(values)];
        auto want = FormatPrefsDocument(entries);
        auto got = formatter.Format(entries);
        ASSERT_EQ(got.ok(), want.ok()) << step;
        if (want.ok())
            ASSERT_EQ(*got, *want) << step;
        else
            ASSERT_EQ(got.error(), want.error()) << step;
    }
}

// At the document's bound exactly, and one byte past it: the kept formatter agrees.
TEST(PrefsDocument, AKeptFormatterRefusesAtTheSameSize) {
    PrefsEntries entries;
    for (int i = 0; i < 17; ++i) entries["entry" + std::to_string(i)] = std::string(60000, 'v');
    auto whole = FormatPrefsDocument(entries);
    ASSERT_TRUE(whole.ok());
    // The entry adds 13 bytes besides its value: comma, newline and space (3), the quoted name
    // (6), colon and space (2) and the value's two quotes (2). Subtracting them makes the whole
    // text exactly as long as the cap, so one more 'w' goes over it.
    entries["last"] = std::string(engine::kMaxPrefsDocumentBytes - whole->size() - 13, 'w');
    for (int extra : {0, 1}) {
        if (extra) entries["last"] += 'w';
        auto want = FormatPrefsDocument(entries);
        // A new formatter for each pass makes the limit hold without anything kept from the
        // smaller document.
        engine::PrefsDocumentFormatter formatter;
        auto got = formatter.Format(entries);
        EXPECT_EQ(want.ok(), extra == 0) << (want.ok() ? std::to_string(want->size()) : want.error());
        EXPECT_EQ(got.ok(), want.ok());
        // Measure has to refuse at the same point as Format and otherwise give the byte count of
        // the written text.
        auto size = formatter.Measure(entries);
        EXPECT_EQ(size.ok(), want.ok());
        if (want.ok()) EXPECT_EQ(*size, want->size());
    }
}

TEST(PrefsDocument, RefusesToWriteWhatCouldNotBeReadBack) {
    const PrefsEntries refused[] = {
        {{"a", "\xff"}},
        {{"a", std::string(engine::kMaxPrefsValueBytes + 1, 'v')}},
        {{std::string(engine::kMaxPrefsNameBytes + 1, 'n'), "1"}},
    };
    for (const PrefsEntries& entries : refused) EXPECT_FALSE(FormatPrefsDocument(entries).ok());

    PrefsEntries tooMuch;
    // Each name is new, so the map grows by one a pass and ends with 40 entries. Their values
    // alone come to 40/32, or 1.25 times the cap.
    for (int i = 0; tooMuch.size() < 40; ++i)
        tooMuch["entry" + std::to_string(i)] = std::string(engine::kMaxPrefsDocumentBytes / 32, 'v');
    EXPECT_FALSE(FormatPrefsDocument(tooMuch).ok()) << "the whole would be over the cap";
}

}  // namespace
