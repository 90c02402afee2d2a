/*
 * Checks the binary session format of a tree list by writing a list to memory, reading it back and
 * damaging the bytes in between. Reading is all or nothing: bad input raises EDamagedStream and
 * the target keeps what it held. Writing likewise refuses a list that could not be read again,
 * before any byte goes out. The species names use a separate block, whose errors go to the user
 * interface and come back as false.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>

#include "core/BinaryStreamIO.h"
#include "tests/support/RecordingUI.h"
#include "trees/MTreeList.h"

namespace zelk {
namespace {

// The fields get values that differ from their defaults, and the information text has an empty
// line in the middle, so that a field or line lost on the way shows up.
TTreeList Sample() {
    TTreeList list;
    EXPECT_TRUE(list.ImportFromNewick(
        "((a:1,b:2)90:0.5,(c:3,d:4)80:0.25);((a:1,c:2)70:0.5,(b:3,d:4)60:0.25);"));
    list.Information = {"first line", "", "third"};
    list.ValueName = "Score";
    list.Items(1).SetValue(2.5);
    list.Items(0).SetDataCoverage(1, 0.75);
    return list;
}

std::string Bytes(const TTreeList& list) {
    std::ostringstream out;
    list.WriteToFile(out);
    return out.str();
}

TEST(TreeSession, RoundTripsByteIdentical) {
    const TTreeList list = Sample();
    const std::string bytes = Bytes(list);
    std::istringstream in(bytes);
    TTreeList back;
    back.ReadFromFile(in, 606);
    // Equal bytes prove that writer and reader agree, but a field missing from both would go
    // unnoticed. The checks on single fields below cover that.
    EXPECT_EQ(Bytes(back), bytes);
    EXPECT_EQ(back.Information, list.Information);
    EXPECT_EQ(back.OTUNames, list.OTUNames);
    EXPECT_EQ(back.StatsName, "Unknown");
    EXPECT_EQ(back.Items(1).Value(), 2.5);
    EXPECT_EQ(back.Items(0).GetDataCoverage(1), 0.75);
    EXPECT_TRUE(back.isRooted);
}

// Names and settings belong to the list and not to a tree, so they must survive when there is no
// tree to take a taxon count from.
TEST(TreeSession, AnEmptyListKeepsItsNames) {
    TTreeList list;
    list.OTUNames = {"x", "y", "z"};
    list.MaxStats = 100;
    list.FreqName = "F";
    std::istringstream in(Bytes(list));
    TTreeList back;
    back.ReadFromFile(in, 606);
    EXPECT_EQ(back.NoOfTrees(), 0);
    EXPECT_EQ(back.OTUNames, list.OTUNames);
    EXPECT_EQ(back.MaxStats, 100);
    EXPECT_EQ(back.FreqName, "F");
}

TEST(TreeSession, TruncationAtEveryOffsetFailsAndChangesNothing) {
    const std::string bytes = Bytes(Sample());
    for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        TTreeList target;
        // The name stands for earlier content. It must survive each failed read, so the reader may
        // replace the target only once the whole stream has been read.
        target.OTUNames = {"kept"};
        std::istringstream in(bytes.substr(0, cut));
        EXPECT_THROW(target.ReadFromFile(in, 606), EDamagedStream) << cut;
        EXPECT_EQ(target.OTUNames, std::vector<std::string>{"kept"});
        EXPECT_EQ(target.NoOfTrees(), 0);
    }
}

TEST(TreeSession, DamagedCountsAreRefusedBeforeAllocating) {
    const std::string bytes = Bytes(Sample());
    // Offsets: 8 reserved, information, 16 reserved, four names, flags, MaxStats, T, N.
    const std::size_t info = 4 + std::string("first line\r\n\r\nthird").size();
    const std::size_t names = 4 + (4 + 5) + 4 + (4 + 7); // "", "Score", "", "Unknown"
    const std::size_t tOffset = 8 + info + 16 + names + 4 + 8;
    std::int32_t t = 0;
    std::memcpy(&t, bytes.data() + tOffset, 4);
    // Guards the hand-made offset. If the layout changes, the test stops here instead of damaging
    // some other field.
    ASSERT_EQ(t, 2) << "offset of the tree count";
    // A negative count, one tree more than the stream holds, and a count far too large to allocate
    // for.
    for (std::int32_t value : {-1, 3, 1 << 30}) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + tOffset, &value, 4);
        std::istringstream in(damaged);
        TTreeList target;
        EXPECT_THROW(target.ReadFromFile(in, 606), EDamagedStream) << value;
    }
    // The taxon count follows the tree count directly. Doubling 0x7fffffff would overflow 32 bits,
    // and 9 does not match the four taxa stored.
    for (std::int32_t value : {-7, 0x7fffffff, 9}) {
        std::string damaged = bytes;
        std::memcpy(damaged.data() + tOffset + 4, &value, 4);
        std::istringstream in(damaged);
        TTreeList target;
        EXPECT_THROW(target.ReadFromFile(in, 606), EDamagedStream) << value;
    }
    // A string longer than the session allows.
    std::string longText = bytes;
    const std::int32_t huge = 9000;
    // Byte 8 is where the length of the information text starts, right after the reserved bytes.
    std::memcpy(longText.data() + 8, &huge, 4);
    std::istringstream in(longText);
    TTreeList target;
    EXPECT_THROW(target.ReadFromFile(in, 606), EDamagedStream);
}

TEST(TreeSession, TheWriterRefusesWhatCannotBeRead) {
    TTreeList list = Sample();
    // Five names for trees of four taxa.
    list.OTUNames.push_back("extra");
    std::ostringstream out;
    EXPECT_THROW(list.WriteToFile(out), Exception);
    EXPECT_TRUE(out.str().empty());
    TTreeList names = Sample();
    // The longest text accepted is 8191 bytes, so 8192 must fail and one less must pass.
    names.ValueName = std::string(8192, 'v');
    EXPECT_THROW(names.WriteToFile(out), Exception);
    EXPECT_TRUE(out.str().empty());
    names.ValueName = std::string(8191, 'v');
    EXPECT_NO_THROW(names.WriteToFile(out));
}

TEST(TreeSession, SpeciesBlock) {
    TTreeList list;
    list.SetSpeciesNames({"Homo sapiens", "", "Pan"});
    std::ostringstream out;
    TRecordingUI ui;
    ASSERT_TRUE(list.WriteSpeciesNames(out, &ui));
    TTreeList back;
    std::istringstream in(out.str());
    ASSERT_TRUE(back.ReadSpeciesNames(in, &ui));
    // The blank name is dropped on the way, so two of the three come back.
    EXPECT_EQ(*back.SpeciesNames(), (std::vector<std::string>{"Homo sapiens", "Pan"}));
    // Ten bytes end inside the block. The reader reports this in a single dialog and returns false
    // where the session reader would raise.
    const std::string truncated = out.str().substr(0, 10);
    std::istringstream bad(truncated);
    EXPECT_FALSE(back.ReadSpeciesNames(bad, &ui));
    ASSERT_EQ(ui.Dialogs.size(), 1u);
    // Finding the text at position 0 makes this a prefix test, so the rest of the message may
    // vary.
    EXPECT_EQ(ui.Dialogs[0].Text.rfind("Oh no! An error occurred: ", 0), 0u);
}

} // namespace
} // namespace zelk
