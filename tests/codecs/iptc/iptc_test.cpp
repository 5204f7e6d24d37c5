// IPTC records: building with and without the Photoshop wrapper, parsing hostile blocks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "codecs/iptc/iptc.h"

namespace velmora {
namespace {

// Copies the characters one to one without a terminating zero, so the length field of a record
// equals the number of letters: "Hi" gives 2.
std::vector<uint8_t> Bytes(const std::string& text) { return std::vector<uint8_t>(text.begin(), text.end()); }

std::string Text(const std::vector<uint8_t>& bytes) { return std::string(bytes.begin(), bytes.end()); }

TEST(Iptc, BuildWithoutWrapperStartsWithTheRecordVersion) {
  TIEIptcList list;
  list.Add(2, 0, {0, 4});      // record version: written by the builder itself
  list.Add(2, 120, Bytes("Hi"));
  list.Add(2, 25, {});         // no data: left out
  list.Add(1, 90, Bytes("ab"));
  // Each record is the byte 28, record number, data set, a two-byte length with the high byte
  // first, then the data. The version data is 0, 2 and not the 0, 4 added above, which shows that
  // the caller's entry is replaced.
  const std::vector<uint8_t> expected = {28, 2, 0, 0, 2, 0, 2,   28, 2, 120, 0, 2, 'H', 'i',
                                         28, 1, 90, 0, 2, 'a', 'b', 0 /* even length */};
  EXPECT_EQ(BuildIptc(list, false), expected);
  list.Add(1, 91, Bytes("cd"));  // 28 bytes: even without padding
  // Three records of 7 bytes take one padding byte and make 22. A fourth brings them to 28, so the
  // padding goes: 22 - 1 + 7 = 28.
  EXPECT_EQ(BuildIptc(list, false).size(), expected.size() - 1 + 7);
}

TEST(Iptc, BuildWithPhotoshopWrapper) {
  TIEIptcList list;
  list.Add(2, 5, Bytes("Title"));
  const std::vector<uint8_t> block = BuildIptc(list, true);
  // A 14-byte signature with its zero, "8BIM", the resource number 4, 4, two bytes for an empty
  // name and a four-byte length make 26 bytes. The length 10 is the 5-byte record head plus the 5
  // letters of "Title".
  const std::vector<uint8_t> header = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                       '8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 10};
  ASSERT_EQ(block.size(), 26u + 10u);
  EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 26), header);
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 26, block.end()),
            (std::vector<uint8_t>{28, 2, 5, 0, 5, 'T', 'i', 't', 'l', 'e'}));
  // An empty list yields no bytes at all, neither a wrapper nor a version record.
  EXPECT_TRUE(BuildIptc(TIEIptcList{}, true).empty());
  EXPECT_TRUE(BuildIptc(TIEIptcList{}, false).empty());
}

TEST(Iptc, LongRecordUsesTheExtendedLength) {
  TIEIptcList list;
  list.Add(2, 120, std::vector<uint8_t>(40000, 'x'));
  list.Add(2, 116, Bytes("(c)"));
  const std::vector<uint8_t> block = BuildIptc(list, true);
  ASSERT_GT(block.size(), 26u + 9u);
  // A length of 40000 does not fit the 15 bits of the short form. The set top bit in 128 marks the
  // long form, 4 says how many length bytes follow, and 0x9C40 is 40000.
  EXPECT_EQ(std::vector<uint8_t>(block.begin() + 26, block.begin() + 35),
            (std::vector<uint8_t>{28, 2, 120, 128, 4, 0, 0, 0x9C, 0x40}));
  TIEIptcList parsed;
  ParseIptc(block.data(), block.size(), parsed);
  ASSERT_EQ(parsed.Count(), 2);
  EXPECT_EQ(parsed[0].Data.size(), 40000u);
  // The second record is found only if the parser stepped over exactly 9 + 40000 bytes.
  EXPECT_EQ(Text(parsed[1].Data), "(c)");
  EXPECT_FALSE(parsed.UserChanged());
}

TEST(Iptc, ParseStopsAtTheEndOfTheData) {
  // The two leading bytes are skipped. The first record takes offsets 2 to 8 and the second 9 to
  // 14, so lengths 9 and 15 are the first that complete them; at 8 or 14 the last data byte is cut
  // and that record is dropped whole.
  const std::vector<uint8_t> good = {7, 7, 28, 2, 5, 0, 2, 'A', 'B', 28, 2, 6, 0, 1, 'C'};
  struct Case {
    size_t length;
    int records;
  } cases[] = {{0, 0}, {2, 0}, {8, 0}, {9, 1}, {14, 1}, {15, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    TIEIptcList list;
    // This entry must be gone after parsing, even when the input is empty, and the changed flag
    // must be off although Add was called.
    list.Add(9, 9, {1});
    ParseIptc(good.data(), c.length, list);
    EXPECT_EQ(list.Count(), c.records);
    EXPECT_FALSE(list.UserChanged());
  }
  // A byte other than 28 between records ends the list; a huge extended length too.
  const std::vector<uint8_t> stray = {28, 2, 5, 0, 1, 'A', 99, 28, 2, 6, 0, 1, 'B'};
  TIEIptcList list;
  ParseIptc(stray.data(), stray.size(), list);
  EXPECT_EQ(list.Count(), 1);
  const std::vector<uint8_t> huge = {28, 2, 120, 0x80, 4, 0xFF, 0xFF, 0xFF, 0xF0, 'x'};
  // The list still holds the record from the stray case, so a count of 0 also shows that it was
  // emptied first.
  ParseIptc(huge.data(), huge.size(), list);
  EXPECT_EQ(list.Count(), 0);
}

TEST(Iptc, PhotoshopBlockIsSearchedInItsIptcResource) {
  // A resource before the IPTC one holds a byte 28 that must not be taken for a record.
  std::vector<uint8_t> block = {'P', 'h', 'o', 't', 'o', 's', 'h', 'o', 'p', ' ', '3', '.', '0', 0,
                                '8', 'B', 'I', 'M', 3, 0xED, 0, 0, 0, 0, 0, 4, 28, 1, 2, 3,
                                '8', 'B', 'I', 'M', 4, 4, 0, 0, 0, 0, 0, 7, 28, 2, 25, 0, 2, 'K', '1'};
  TIEIptcList list;
  ParseIptc(block.data(), block.size(), list);
  // The record in the second resource has an odd length of 7 and ends the block with no padding
  // byte after it, which the parser must accept.
  ASSERT_EQ(list.Count(), 1);
  EXPECT_EQ(list[0].DataSet, 25);
  EXPECT_EQ(Text(list[0].Data), "K1");
}

}  // namespace
}  // namespace velmora
