// The sorter behind index builds: whatever the key length, the order the keys come in and the
// number of runs it has to write out and merge, the keys come out in (key, record) order, each
// once (unique: the first record of each key).
#include "platform/xbase/keysort.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <vector>

using namespace orbi::xbase;

namespace {

struct Case {
    int keyLen;
    bool unique;
    bool shuffled; // records not in ascending order (keys collected from a tree)
};

class KeySortTest : public ::testing::TestWithParam<Case> {};

TEST_P(KeySortTest, KeysComeOutInKeyAndRecordOrder)
{
    const Case c = GetParam();
    QTemporaryDir dir;
    std::mt19937 rng(static_cast<unsigned>(c.keyLen * 7 + c.unique * 3 + c.shuffled));
    constexpr int kEntries = 30000;
    std::vector<std::pair<std::vector<std::uint8_t>, std::uint32_t>> input;
    for (int i = 0; i < kEntries; ++i) {
        std::vector<std::uint8_t> k(static_cast<std::size_t>(c.keyLen), ' ');
        // few different bytes, shared beginnings: many equal keys and long common prefixes
        const int varying = std::min(c.keyLen, 3 + static_cast<int>(rng() % 3));
        for (int j = 0; j < varying; ++j)
            k[static_cast<std::size_t>(c.keyLen - 1 - j * (c.keyLen / 4 + 1) % c.keyLen)] = static_cast<std::uint8_t>('A' + rng() % 4);
        if (rng() % 5 == 0)
            k[0] = static_cast<std::uint8_t>(rng() % 256); // bytes above 0x7F sort after the letters
        input.emplace_back(std::move(k), static_cast<std::uint32_t>(i + 1));
    }
    if (c.shuffled)
        std::shuffle(input.begin(), input.end(), rng);
    KeySorter sorter;
    // a budget of the smallest runs: many of them are written out and merged
    sorter.start(c.keyLen, c.unique, dir.filePath(QStringLiteral("X.IDX")), 1);
    for (const auto& [k, r] : input)
        sorter.add(k.data(), r);
    sorter.finish();

    auto want = input;
    std::sort(want.begin(), want.end());
    if (c.unique)
        want.erase(std::unique(want.begin(), want.end(), [](const auto& a, const auto& b) { return a.first == b.first; }), want.end());
    ASSERT_EQ(sorter.size(), want.size());
    std::size_t i = 0;
    while (sorter.next()) {
        ASSERT_LT(i, want.size());
        ASSERT_TRUE(std::equal(want[i].first.begin(), want[i].first.end(), sorter.key())) << "entry " << i;
        ASSERT_EQ(sorter.recno(), want[i].second) << "entry " << i;
        ++i;
    }
    EXPECT_EQ(i, want.size());
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden).isEmpty()) << "a sort file was left behind";
}

INSTANTIATE_TEST_SUITE_P(Keys, KeySortTest,
                         ::testing::Values(Case{1, false, false}, Case{8, false, true}, Case{8, true, false}, Case{10, false, false},
                                           Case{24, true, true}, Case{40, false, true}, Case{41, false, false}, Case{200, true, true},
                                           Case{200, false, false}),
                         [](const auto& info) {
                             return "Len" + std::to_string(info.param.keyLen) + (info.param.unique ? "Unique" : "") + (info.param.shuffled ? "Shuffled" : "");
                         });

} // namespace
