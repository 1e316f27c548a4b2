#include "CommandLine.h"
#include "Converter.h"
#include "IdMap.h"
#include "LinkPairing.h"
#include "Output.h"
#include "XmlText.h"

#include <gtest/gtest.h>
#include <open-trace-format/otf.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <deque>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <map>
#include <random>
#include <tuple>
#include <unistd.h>

using namespace otfconvert;

namespace {

TEST(Decimal, Classic32BitConversion) {
    struct Case { const char* text; int32_t value; };
    for (const Case& c : std::initializer_list<Case>{
             {"", 0}, {"abc", 0}, {"12", 12}, {"  \t-7", -7}, {"+5", 5}, {"12abc", 12},
             {"4294967297", 1}, {"-2147483649", 2147483647}, {"2147483648", INT32_MIN}}) {
        EXPECT_EQ(readDecimal32(c.text), c.value) << c.text;
    }
}

TEST(Decimal, Unsigned64BitBounds) {
    struct Case { const char* text; uint64_t value; };
    for (const Case& c : std::initializer_list<Case>{
             {"", 0}, {"x", 0}, {"-1", UINT64_MAX}, {"-0", 0}, {" 42x", 42},
             {"4294967296", 4294967296ull}, {"2147483648", 2147483648ull},
             {"18446744073709551615", UINT64_MAX}, {"18446744073709551616", UINT64_MAX},
             {"99999999999999999999999", UINT64_MAX}, {"-2", UINT64_MAX - 1}}) {
        EXPECT_EQ(readDecimal64(c.text), c.value) << c.text;
    }
}

TEST(IdSet, ListsAreSetsOfTheIdsGiven) {
    struct Case { const char* text; std::vector<uint32_t> ids; };
    for (const Case& c : std::initializer_list<Case>{
             {"3,0,5", {3, 5}}, {"2,", {2}}, {"0", {}}, {"", {}}, {",,7,,7", {7}},
             {"9,1, 4", {1, 4, 9}}, {"x,4294967295", {4294967295u}}, {"-1", {4294967295u}}}) {
        IdSet set = IdSet::parse(c.text);
        EXPECT_EQ(set.ids(), c.ids) << c.text;
    }
    IdSet set = IdSet::parse("3,0,5");
    EXPECT_TRUE(set.contains(3));
    EXPECT_TRUE(set.contains(5));
    EXPECT_FALSE(set.contains(0));
    EXPECT_FALSE(set.contains(4));
}

CommandLine parse(std::vector<const char*> args) { return parseCommandLine(args); }

TEST(CommandLine, ActionsAndRejectedOptions) {
    using A = CommandLine::Action;
    struct Case { std::vector<const char*> args; A action; const char* unknown; };
    for (const Case& c : std::vector<Case>{
             {{}, A::Help, ""},
             {{"-h"}, A::Help, ""},
             {{"--help", "--bogus"}, A::Help, ""},
             {{"-V"}, A::Version, ""},
             {{"--analyse", "-V"}, A::Version, ""},
             {{"--noproc", "t"}, A::UnknownOption, "--noproc"},
             {{"--nofgrp"}, A::UnknownOption, "--nofgrp"},
             {{"-b"}, A::UnknownOption, "-b"},
             {{"--num", "5"}, A::UnknownOption, "--num"},
             {{"--time", "1"}, A::UnknownOption, "--time"},
             {{"-H", "t"}, A::UnknownOption, "-H"},
             {{"t", "--bogus"}, A::Convert, ""},
         }) {
        CommandLine line = parse(c.args);
        EXPECT_EQ(line.action, c.action) << (c.args.empty() ? "(none)" : c.args[0]);
        EXPECT_EQ(line.unknownOption, c.unknown);
    }
}

TEST(CommandLine, Settings) {
    CommandLine line = parse({"-b", "100000", "-f", "7", "--num", "2", "-1", "--time",
                              "4294967296", "8589934592", "--proc", "1,2", "--proc", "3",
                              "--fgrp", "0", "--analyse", "trace", "-b", "100"});
    ASSERT_EQ(line.action, CommandLine::Action::Convert);
    const Settings& s = line.settings;
    EXPECT_EQ(s.bufferSize, 100000);
    EXPECT_EQ(s.maxOpenFiles, 7u);
    EXPECT_EQ(s.firstRecord, 2u);
    EXPECT_EQ(s.lastRecord, UINT64_MAX);
    EXPECT_EQ(s.firstTime, 4294967296ull);
    EXPECT_EQ(s.lastTime, 8589934592ull);
    ASSERT_TRUE(s.processList);
    EXPECT_EQ(s.processList->ids(), std::vector<uint32_t>{3});  // a repeated option replaces
    ASSERT_TRUE(s.groupList);
    EXPECT_TRUE(s.groupList->empty());
    EXPECT_TRUE(s.analyse);
    EXPECT_EQ(s.traceName, "trace");
    EXPECT_EQ(s.trailing, (std::vector<std::string>{"-b", "100"}));

    CommandLine defaults = parse({"t"});
    EXPECT_EQ(defaults.settings.bufferSize, 4096);
    EXPECT_EQ(defaults.settings.maxOpenFiles, 100u);
    EXPECT_FALSE(defaults.settings.processList);
    EXPECT_FALSE(defaults.settings.groupList);

    // "-b" is tested before "--help": the help option becomes its value.
    CommandLine swallowed = parse({"-b", "--help"});
    EXPECT_EQ(swallowed.action, CommandLine::Action::Convert);
    EXPECT_FALSE(swallowed.settings.traceName);

    EXPECT_EQ(parse({""}).settings.traceName, "");
    EXPECT_EQ(parse({"-f", "-1", "t"}).settings.maxOpenFiles, UINT32_MAX);
}

TEST(CommandLine, ReadBufferSize) {
    struct Case { int32_t requested; uint32_t size; };
    for (const Case& c : std::initializer_list<Case>{
             {0, 0}, {49, 49}, {50, 100}, {99, 100}, {100, 100}, {4096, 4096}, {-1, UINT32_MAX}}) {
        EXPECT_EQ(readBufferSize(c.requested), c.size) << c.requested;
    }
}

// The library's limit that readBufferSize works around: it takes a read buffer one byte below
// the least and then ends the process while reading; with the least it reads.
TEST(TraceLibrary, LeastReadBufferSize) {
    std::string folder = ::testing::TempDir() + "otfconvert_XXXXXX";
    ASSERT_NE(mkdtemp(folder.data()), nullptr);
    std::string stub = folder + "/trace";
    OTF_FileManager* manager = OTF_FileManager_open(4);
    OTF_Writer* writer = OTF_Writer_open(stub.c_str(), 1, manager);
    ASSERT_NE(writer, nullptr);
    OTF_Writer_writeDefProcess(writer, 0, 1, "a process with a name of some length", 0);
    for (uint64_t time = 1; time <= 50; ++time) OTF_Writer_writeEnter(writer, time, 1, 1, 0);
    OTF_Writer_close(writer);
    OTF_FileManager_close(manager);

    auto readWith = [&](uint32_t size) {
        OTF_FileManager* files = OTF_FileManager_open(4);
        OTF_Reader* reader = OTF_Reader_open(stub.c_str(), files);
        if (!reader || !OTF_Reader_setBufferSizes(reader, size)) std::abort();
        OTF_HandlerArray* handlers = OTF_HandlerArray_open();
        uint64_t definitions = OTF_Reader_readDefinitions(reader, handlers);
        uint64_t events = OTF_Reader_readEvents(reader, handlers);
        OTF_Reader_close(reader);
        OTF_HandlerArray_close(handlers);
        OTF_FileManager_close(files);
        return definitions != OTF_READ_ERROR && events == 50;
    };
    EXPECT_TRUE(readWith(leastReadBufferSize));
    EXPECT_EXIT(std::exit(readWith(leastReadBufferSize - 1) ? 0 : 2), ::testing::ExitedWithCode(1), "");
    std::filesystem::remove_all(folder);
}

TEST(CommandLine, HelpTextIsSeventeenPaddedLines) {
    std::string help = helpText();
    ASSERT_EQ(help.size(), 17u * 75u);
    for (size_t line = 0; line < 17; ++line) EXPECT_EQ(help[line * 75 + 74], '\n') << line;
    EXPECT_TRUE(help.starts_with(" otfconvert - convert OTF traces or parts of them into Halvorn Sekvo  "));
}

TEST(XmlText, EscapesAndReplacesWhatIsNotWellFormed) {
    struct Case { std::string in, out; };
    for (const Case& c : std::vector<Case>{
             {"plain name", "plain name"},
             {"a&b<c>", "a&amp;b&lt;c&gt;"},
             {"say \"hi\" 'x'", "say &quot;hi&quot; 'x'"},
             {std::string("a\0b", 3), "a?b"},
             {"\x01\t\n\r\x1f\x7f", "??????"},
             {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", "caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80"},
             {"\xC2\x85", "??"},                       // C1 control
             {"x\xC3", "x?"},                          // cut sequence
             {"\xC3(", "?("},                          // missing continuation
             {"\xC0\xAF", "??"},                       // overlong
             {"\xE0\x80\xAF", "???"},                  // overlong
             {"\xED\xA0\x80", "???"},                  // surrogate
             {"\xEF\xBF\xBE\xEF\xBF\xBF", "??????"},   // not characters
             {"\xF4\x90\x80\x80", "????"},             // beyond U+10FFFF
             {"\xF5\xFF\x80", "???"},
         }) {
        EXPECT_EQ(attributeText(c.in), c.out) << c.in;
    }
}

// The pairing of the first design: 256 slots keyed by tag alone, first free slot first.
struct SlotPairing {
    struct Slot { uint32_t tag = 0, link = 0; };
    std::array<Slot, 256> slots{};
    uint32_t counter = 0;

    std::optional<uint32_t> send(uint32_t tag) {
        for (Slot& s : slots)
            if (s.tag == 0) {
                s.tag = tag;
                s.link = ++counter;
                return s.link;
            }
        return std::nullopt;
    }
    uint32_t receive(uint32_t tag) {
        for (Slot& s : slots)
            if (s.tag == tag) {
                uint32_t link = s.link;
                s = Slot{};
                if (link != 0) return link;
                break;
            }
        return ++counter;
    }
};

TEST(LinkPairing, SameNumbersAsTheSlotsWhereTheySuffice) {
    // Each tag has its own sender and receiver and at most one message in flight; some receives
    // have no send. Within 256 messages in flight both give the same numbers.
    std::mt19937 random(8);
    SlotPairing slots;
    LinkPairing links;
    std::vector<bool> inFlight(300, false);
    uint64_t time = 0;
    for (int step = 0; step < 20000; ++step) {
        uint32_t tag = 1 + random() % 300;
        uint32_t sender = tag % 7, receiver = tag % 11;
        time += random() % 2;
        bool doSend = !inFlight[tag - 1] && random() % 4 != 0 &&
                      std::count(inFlight.begin(), inFlight.end(), true) < 256;
        if (doSend) {
            std::optional<uint32_t> expected = slots.send(tag);
            ASSERT_TRUE(expected);
            ASSERT_EQ(links.send(time, sender, receiver, tag), *expected) << step;
            inFlight[tag - 1] = true;
        } else if (inFlight[tag - 1] || random() % 8 == 0) {
            // An orphan receive only at a new time stamp: then it waits for no send.
            if (!inFlight[tag - 1]) ++time;
            ASSERT_EQ(links.receive(time, sender, receiver, tag), slots.receive(tag)) << step;
            inFlight[tag - 1] = false;
        }
    }
}

TEST(LinkPairing, BurstOfSendsBeforeTheirReceives) {
    LinkPairing links;
    for (uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(links.send(1000 + i, 1, 2, 1 + i % 3), i + 1);
    EXPECT_EQ(links.inFlight(), 1000u);
    for (uint32_t i = 0; i < 1000; ++i) EXPECT_EQ(links.receive(5000 + i, 1, 2, 1 + i % 3), i + 1);
    EXPECT_EQ(links.inFlight(), 0u);
    EXPECT_EQ(links.receive(9000, 1, 2, 1), 1001u);  // nothing left to pair with
}

TEST(LinkPairing, MatchesBySenderReceiverAndTag) {
    LinkPairing links;
    EXPECT_EQ(links.send(1, 1, 2, 5), 1u);
    EXPECT_EQ(links.send(2, 3, 2, 5), 2u);
    EXPECT_EQ(links.send(3, 1, 3, 5), 3u);
    EXPECT_EQ(links.receive(4, 3, 2, 5), 2u);
    EXPECT_EQ(links.receive(5, 1, 3, 5), 3u);
    EXPECT_EQ(links.receive(6, 1, 2, 5), 1u);
    EXPECT_EQ(links.send(7, 1, 2, 0), 4u);  // tag 0 is a tag like any other
    EXPECT_EQ(links.send(7, 1, 2, 9), 5u);
    EXPECT_EQ(links.receive(8, 1, 2, 0), 4u);
}

TEST(LinkPairing, ReceiveBeforeItsSendAtTheSameTime) {
    LinkPairing links;
    EXPECT_EQ(links.receive(10, 1, 2, 7), 1u);
    EXPECT_EQ(links.receive(10, 1, 2, 7), 2u);
    EXPECT_EQ(links.send(10, 1, 2, 7), 1u);
    EXPECT_EQ(links.send(10, 1, 2, 8), 3u);  // another tag does not pair
    EXPECT_EQ(links.inFlight(), 2u);
    // At a later time stamp the receive left waiting is forgotten: the send stays pending.
    EXPECT_EQ(links.send(11, 1, 2, 7), 4u);
    EXPECT_EQ(links.receive(12, 1, 2, 7), 4u);
    EXPECT_EQ(links.receive(12, 1, 2, 8), 3u);
    EXPECT_EQ(links.inFlight(), 0u);
}

TEST(LinkPairing, MessagesOutsideTheWindowPairUnnumbered) {
    LinkPairing links;
    EXPECT_EQ(links.send(5, 1, 2, 7, false), 0u);  // before the window
    EXPECT_EQ(links.receive(10, 1, 2, 7), 1u);      // its receive: a number of its own
    EXPECT_EQ(links.send(10, 1, 2, 7), 2u);         // not taken by that receive
    EXPECT_EQ(links.receive(20, 1, 2, 7), 2u);
    EXPECT_EQ(links.receive(30, 1, 2, 9, false), 0u);  // waits for its send, unnumbered
    EXPECT_EQ(links.send(30, 1, 2, 9), 3u);            // pairs with it, with a number of its own
    EXPECT_EQ(links.receive(31, 1, 2, 9), 4u);         // another message's receive
    EXPECT_EQ(links.inFlight(), 1u);                   // which waits at its time stamp
    EXPECT_EQ(links.lastLink(), 4u);
}

TEST(LinkPairing, MemoryPerMessageInFlight) {
    // Sends in flight with a tag each cost an entry, over 100 tags a node each.
    constexpr uint32_t count = 300000;
    for (auto [tags, bytes] : {std::pair{count, 32u}, std::pair{100u, 9u}}) {
        LinkPairing links;
        for (uint32_t i = 0; i < count; ++i) links.send(i, 1, 2, i % tags);
        EXPECT_EQ(links.inFlight(), count);
        EXPECT_LE(links.memoryUse(), size_t(bytes) * count) << tags;
        for (uint32_t i = 0; i < count; ++i) ASSERT_EQ(links.receive(count, 1, 2, i % tags), i + 1);
        EXPECT_EQ(links.inFlight(), 0u);
    }
}

using MessageKey = std::tuple<uint32_t, uint32_t, uint32_t>;

// Sends and receives of keys drawn by `draw`, checked against a queue per key.
void checkAgainstQueuesPerKey(const std::function<MessageKey(std::mt19937&)>& draw) {
    std::map<MessageKey, std::deque<uint32_t>> sends;
    std::mt19937 random(42);
    LinkPairing links;
    uint32_t counter = 0;
    for (int step = 0; step < 200000; ++step) {
        MessageKey key = draw(random);
        auto [sender, receiver, tag] = key;
        if (random() % 2) {
            ASSERT_EQ(links.send(step, sender, receiver, tag), ++counter);
            sends[key].push_back(counter);
        } else {
            auto it = sends.find(key);
            uint32_t expected;
            if (it == sends.end()) {
                expected = ++counter;
            } else {
                expected = it->second.front();
                it->second.pop_front();
                if (it->second.empty()) sends.erase(it);
            }
            ASSERT_EQ(links.receive(step, sender, receiver, tag), expected) << step;
        }
    }
    size_t pending = 0;
    for (const auto& entry : sends) pending += entry.second.size();
    EXPECT_EQ(links.inFlight(), pending);
}

TEST(LinkPairing, AgreesWithQueuesPerKeyUnderChurn) {
    // Many keys come and go, so the table grows and entries are removed from within probe chains.
    checkAgainstQueuesPerKey([](std::mt19937& random) {
        return MessageKey{random() % 40, random() % 40, random() % 50};
    });
}

TEST(IdMap, GrowsWithTheIdsDefinedNotTheirSize) {
    IdMap<std::string> names;
    EXPECT_EQ(names.find(0), nullptr);
    std::vector<uint32_t> ids = {UINT32_MAX, 0, 1, 4294967294u, 1u << 31};
    for (uint32_t i = 2; i < 3000; i += 3) ids.push_back(i * 2654435761u);
    for (uint32_t id : ids) names.assign(id, "n" + std::to_string(id));
    names.assign(1, "replaced");
    std::sort(ids.begin(), ids.end());
    EXPECT_EQ(names.size(), ids.size());
    EXPECT_EQ(names.sortedIds(), ids);
    for (uint32_t id : ids) {
        ASSERT_NE(names.find(id), nullptr) << id;
        EXPECT_EQ(*names.find(id), id == 1 ? "replaced" : "n" + std::to_string(id));
    }
    EXPECT_FALSE(names.contains(2));
    EXPECT_FALSE(names.contains(4294967293u));
}

// ---- ids picked against the tables ----
//
// Fixed mixes are known to whoever writes a trace. The name tables put an id in the slot given by
// the bits above 32 of id * 0x9E3779B97F4A7C15, and the message queues a key in the bucket given
// by the high bits of ((sender << 32 | receiver) ^ tag * 0x9E3779B97F4A7C15) * 0xFF51AFD7ED558CCD:
// a trace can give all its ids one slot or one bucket, and if nothing stopped it each record would
// pass all the earlier ones. Whatever the ids, the look-ups must cost about one probe each.

constexpr uint64_t golden = 0x9E3779B97F4A7C15ull, queueMix = 0xFF51AFD7ED558CCDull;

// The inverse of an odd factor modulo 2^64 (Newton's iteration doubles the bits right each step).
constexpr uint64_t inverse(uint64_t odd) {
    uint64_t x = odd;
    for (int i = 0; i < 5; ++i) x *= 2 - odd * x;
    return x;
}
static_assert(queueMix * inverse(queueMix) == 1);

// Ids whose slot under the fixed mix is 0 in every table of up to 2^13 slots.
std::vector<uint32_t> idsOfOneSlot(size_t count) {
    std::vector<uint32_t> ids;
    for (uint32_t id = 1; ids.size() < count; ++id)
        if (((uint64_t(id) * golden) >> 32 & 0x1fff) == 0) ids.push_back(id);
    return ids;
}

// Senders and receivers, with tag 0, whose keys the fixed mix puts in bucket 0 of every table:
// the keys whose product with the mix's factor is below 2^32, taken through the inverse factor.
std::vector<std::pair<uint32_t, uint32_t>> pairsOfOneBucket(size_t count) {
    std::vector<std::pair<uint32_t, uint32_t>> pairs;
    for (uint64_t i = 1; pairs.size() < count; ++i) {
        uint64_t key = i * inverse(queueMix);
        pairs.emplace_back(uint32_t(key >> 32), uint32_t(key));
    }
    return pairs;
}

TEST(PickedIds, LookUpsCostAboutOneProbeEach) {
    // Records of a trace with 4096 ids or message keys in one table.
    constexpr size_t count = 4096;
    const std::vector<uint32_t> ids = idsOfOneSlot(count);
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = pairsOfOneBucket(count);
    struct Case { const char* table; std::function<void(Converter&)> records; };
    const std::vector<Case> cases = {
        {"process names", [&](Converter& c) {
             for (uint32_t id : ids) Converter::handleDefProcess(&c, 0, id, "p", 0, nullptr);
         }},
        {"function group names", [&](Converter& c) {
             for (uint32_t id : ids) Converter::handleDefFunctionGroup(&c, 0, id, "g", nullptr);
         }},
        {"functions", [&](Converter& c) {
             for (uint32_t id : ids) Converter::handleDefFunction(&c, 0, id, "f", 1, 0, nullptr);
         }},
        {"sends in flight", [&](Converter& c) {
             uint64_t time = 0;
             for (auto [sender, receiver] : pairs)
                 Converter::handleSendMsg(&c, ++time, sender, receiver, 0, 0, 8, 0, nullptr);
         }},
        {"receives waiting at one time", [&](Converter& c) {
             for (auto [sender, receiver] : pairs)
                 Converter::handleRecvMsg(&c, 7, receiver, sender, 0, 0, 8, 0, nullptr);
         }},
    };
    for (const Case& c : cases) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        Output out(fileno(file));
        Converter converter(Settings{}, out);
        converter.begin();
        c.records(converter);
        ASSERT_FALSE(converter.stopRequested()) << c.table;
        // Under the fixed mixes alone the keys would cost count * (count + 1) / 2 probes.
        EXPECT_LE(converter.findCost(), 4 * count) << c.table;
        std::fclose(file);
    }
}

TEST(PickedIds, QueuesKeepTheirMessagesWhenTheyTakeUpTheKeyedHash) {
    // Keys of one bucket under the fixed mix come and go: the queues place them anew while some
    // have messages waiting.
    const std::vector<std::pair<uint32_t, uint32_t>> pairs = pairsOfOneBucket(2000);
    checkAgainstQueuesPerKey([&](std::mt19937& random) {
        auto [sender, receiver] = pairs[random() % pairs.size()];
        return MessageKey{sender, receiver, 0};
    });
}

TEST(PickedIds, OneRunOfSlotsCostsAboutOneProbePerLookUp) {
    // Ids whose slots under the fixed mix are 0, 1, 2 ... in every table of up to 2^13 slots,
    // defined in that order: each takes its own slot, and together they make one run, which a
    // look-up of an id that is not there passes from its slot to the end.
    constexpr size_t count = 4096;
    std::vector<uint32_t> bySlot(count, 0);
    size_t found = 0;
    for (uint32_t id = 1; found < count; ++id) {
        size_t slot = (uint64_t(id) * golden) >> 32 & 0x1fff;
        if (slot < count && bySlot[slot] == 0) {
            bySlot[slot] = id;
            ++found;
        }
    }
    IdMap<uint32_t> names;
    for (uint32_t id : bySlot) names.assign(id, id / 2);
    EXPECT_EQ(names.size(), count);
    for (uint32_t id : bySlot) {
        ASSERT_NE(names.find(id), nullptr) << id;
        ASSERT_EQ(*names.find(id), id / 2);
    }
    EXPECT_LE(names.findCost(), 4 * count);
    // From every slot of 8192, half of them used; under the fixed mix alone about count^2 / 2.
    EXPECT_LE(names.missCost(), 10 * count);
}

std::string readAll(int fd) {
    std::string text;
    char buffer[4096];
    lseek(fd, 0, SEEK_SET);
    for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;) text.append(buffer, size_t(n));
    return text;
}

TEST(Output, NumbersTextAndLongWrites) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Output out(fileno(file), 64);
        std::string longText(1000, 'x');
        out << "n=" << uint64_t(0) << ' ' << UINT64_MAX << ' ' << uint32_t(4294967295u) << '\n';
        out << longText << std::string_view("abc", 3);
        for (int i = 0; i < 100; ++i) out << 'y';
        EXPECT_TRUE(out.flush());
        EXPECT_EQ(readAll(fileno(file)), "n=0 18446744073709551615 4294967295\n" + longText + "abc" +
                                             std::string(100, 'y'));
    }
    std::fclose(file);
}

TEST(Output, DecimalNumbersOfEveryLength) {
    // Both sides of every power of ten, written checked and into a room.
    std::vector<uint64_t> values = {0, UINT64_MAX};
    for (uint64_t power = 10;; power *= 10) {
        values.push_back(power - 1);
        values.push_back(power);
        if (power > UINT64_MAX / 10) break;
    }
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string expected;
    {
        Output out(fileno(file), 64);
        for (uint64_t value : values) {
            out << value << ' ';
            out.room(Output::maxDigits + 1) << value << ' ';
            expected += std::to_string(value) + ' ' + std::to_string(value) + ' ';
        }
        EXPECT_TRUE(out.flush());
    }
    EXPECT_EQ(readAll(fileno(file)), expected);
    std::fclose(file);
}

TEST(Output, RoomBeyondTheBuffer) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    std::string name(300, 'n');
    {
        Output out(fileno(file), 64);
        out << "head ";
        out.room(2 * name.size() + 16) << "<" << name << '>' << uint32_t(42) << "</" << name << ">";
        out << " tail";
        EXPECT_TRUE(out.flush());
    }
    EXPECT_EQ(readAll(fileno(file)), "head <" + name + ">42</" + name + "> tail");
    std::fclose(file);
}

TEST(Output, EmptyTextWithoutAnAddress) {
    FILE* file = std::tmpfile();
    ASSERT_NE(file, nullptr);
    {
        Output out(fileno(file), 64);
        out << "a" << std::string_view() << "b";
        out.room(8) << "c" << std::string_view() << "d";
        EXPECT_TRUE(out.flush());
    }
    EXPECT_EQ(readAll(fileno(file)), "abcd");
    std::fclose(file);
}

// The trace library hands a null name to the handler of a definition that has none; the trace
// reader gives one only for processes, but every definition takes it as the empty name.
TEST(Converter, DefinitionsWithoutANameHaveTheEmptyName) {
    const std::string rowOf10 =
        "<MscEventRow>\n<MscEvent event_type=\"ABSOLUTE_TIME\" color=\"#000000\" text=\"10\"/>\n";
    const std::pair<bool, std::string> cases[] = {
        {true, "process:1:\nfunction_group:2:\ntotal_events:1\nmin_time:10\nmax_time:10\n"},
        {false,
         "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n\n<!DOCTYPE Diagram SYSTEM \"orvoDiagram.dtd\">\n\n"
         "<MscDiagram>\n<LifelineOrdering identifiers=\"_LL_1 _FG_2\"/>\n" + rowOf10 +
             "<MscEvent lifeline_ids=\"_LL_1\" event_type=\"PROCESS_START\" color=\"#000000\" text=\"\" "
             "background=\"#ffffff\"/>\n"
             "<MscEvent lifeline_ids=\"_FG_2\" event_type=\"PROCESS_START\" color=\"#000000\" text=\"\" "
             "background=\"#ffffff\"/>\n</MscEventRow>\n" + rowOf10 +
             "<MscEvent lifeline_ids=\"_FG_2 _LL_1\" event_type=\"OPERATION_CALL\" color=\"#000000\" "
             "text=\"\"/>\n</MscEventRow>\n</MscDiagram>\n"},
    };
    for (const auto& [analyse, expected] : cases) {
        FILE* file = std::tmpfile();
        ASSERT_NE(file, nullptr);
        {
            Output out(fileno(file), 64);
            Settings settings;
            settings.analyse = analyse;
            Converter converter(settings, out);
            converter.begin();
            EXPECT_EQ(Converter::handleDefProcessGroup(&converter, 0, 9, nullptr, 0, nullptr, nullptr), 0);
            EXPECT_EQ(Converter::handleDefProcess(&converter, 0, 1, nullptr, 0, nullptr), 0);
            EXPECT_EQ(Converter::handleDefFunctionGroup(&converter, 0, 2, nullptr, nullptr), 0);
            EXPECT_EQ(Converter::handleDefFunction(&converter, 0, 3, nullptr, 2, 0, nullptr), 0);
            EXPECT_EQ(Converter::handleEnter(&converter, 10, 3, 1, 0, nullptr), 0);
            converter.finish();
            EXPECT_TRUE(out.flush());
        }
        EXPECT_EQ(readAll(fileno(file)), expected) << (analyse ? "analyse" : "conversion");
        std::fclose(file);
    }
}

TEST(Output, RemembersTheFirstFailedWrite) {
    int fd = open("/dev/full", O_WRONLY);
    if (fd < 0) GTEST_SKIP() << "no /dev/full";
    Output out(fd, 64);
    out << "short";
    EXPECT_FALSE(out.failed());  // still buffered
    EXPECT_FALSE(out.flush());
    EXPECT_TRUE(out.failed());
    EXPECT_EQ(out.error(), ENOSPC);
    out << std::string(500, 'z');
    EXPECT_FALSE(out.flush());
    close(fd);
}

}  // namespace
