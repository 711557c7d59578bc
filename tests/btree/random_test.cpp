// Randomized test against an in-memory model: 100,000 mixed inserts,
// deletes, revivals, exact, prefix and first-of-equal searches and short
// and full walks both ways, over three open trees that share the cache
// (one with unique keys, two without), closing and reopening all of them
// now and then with the checker run on every file in between.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>
#include <vector>

#include "bt_testutil.h"

namespace {

std::string Upper(const std::string &k) {
    std::string u = k;
    for (char &c : u)
        if (c >= 'a' && c <= 'z')
            c = (char)(c - 'a' + 'A');
    return u;
}

// A tree's entries in the tree's own order: (upper-case key, datum) for a
// tree with equal keys, (upper-case key, 0) for a unique-keys tree.
struct Model {
    struct Entry {
        std::string key; // the bytes as first stored
        uint32_t datum;
        bool deleted;
    };
    using Map = std::map<std::pair<std::string, uint32_t>, Entry>;
    bool unique;
    Map m;
    std::vector<Map::const_iterator> ids; // every entry, for picking one at random

    std::pair<std::string, uint32_t> id(const std::string &k, uint32_t d) const {
        return {Upper(k), unique ? 0 : d};
    }
    int16_t insert(const std::string &k, uint32_t d) {
        auto it = m.find(id(k, d));
        if (it == m.end()) {
            ids.push_back(m.emplace(id(k, d), Entry{k, d, false}).first);
            return 1;
        }
        if (!it->second.deleted)
            return 0;
        it->second.deleted = false;
        it->second.datum = d;
        return 1;
    }
    int16_t remove(const std::string &k, uint32_t d) {
        auto it = m.find(id(k, d));
        if (it == m.end() || it->second.datum != d)
            return 0;
        it->second.deleted = true;
        return 1;
    }
    Map::const_iterator live(Map::const_iterator it) const {
        while (it != m.end() && it->second.deleted)
            ++it;
        return it;
    }
    // The first live entry whose key is not less than k.
    Map::const_iterator lowerLive(const std::string &k) const {
        return live(m.lower_bound({Upper(k), 0}));
    }
    Map::const_iterator nextLive(Map::const_iterator it) const { return live(std::next(it)); }
    Map::const_iterator prevLive(Map::const_iterator it) const {
        while (it != m.begin()) {
            --it;
            if (!it->second.deleted)
                return it;
        }
        return m.end();
    }
    size_t liveCount() const {
        size_t n = 0;
        for (const auto &e : m)
            n += !e.second.deleted;
        return n;
    }
    static std::string text(Map::const_iterator it) {
        return it->second.key + "/" + std::to_string(it->second.datum);
    }
    // The first n live entries from the start (or from the end, backwards).
    std::vector<std::string> all(bool forward, size_t n = SIZE_MAX) const {
        std::vector<std::string> out;
        if (forward) {
            for (auto it = live(m.begin()); it != m.end() && out.size() < n; it = nextLive(it))
                out.push_back(text(it));
        } else {
            for (auto it = m.rbegin(); it != m.rend() && out.size() < n; ++it)
                if (!it->second.deleted)
                    out.push_back(it->second.key + "/" + std::to_string(it->second.datum));
        }
        return out;
    }
};

struct Tree {
    std::string path;
    BTREE *t = nullptr;
    Model model;
    uint32_t dataRange; // small for the trees with equal keys: many duplicates
    int maxLength;
};

class RandomTest : public ::testing::Test {
protected:
    void SetUp() override { buf_free(); }
    void TearDown() override {
        for (Tree &x : trees) {
            if (x.t)
                BtreeClose(x.t);
        }
        buf_free();
    }

    std::string randomKey(int maxLength) {
        // A pool of symbols, so that keys come back; the case varies.
        if (pool.empty()) {
            const char alphabet[] =
                "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-.:[]\x80\xE9\xFE";
            for (int i = 0; i < 3000; i++) {
                int len = 1 + (int)(rng() % 12);
                if (rng() % 8 == 0)
                    len = 1 + (int)(rng() % 40);
                if (rng() % 200 == 0)
                    len = 1 + (int)(rng() % 127);
                std::string k;
                for (int j = 0; j < len; j++)
                    k += alphabet[rng() % (sizeof alphabet - 1)];
                pool.push_back(k);
            }
        }
        std::string k = pool[rng() % pool.size()];
        if ((int)k.size() > maxLength)
            k.resize((size_t)maxLength);
        for (char &c : k)
            if (rng() % 4 == 0 && ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')))
                c = (char)(c ^ 0x20);
        return k;
    }

    void reopenAll() {
        for (Tree &x : trees) {
            if (x.t)
                BtreeClose(x.t);
            x.t = nullptr;
        }
        for (Tree &x : trees) {
            BTREECHECK c;
            ASSERT_EQ(BtreeCheckFile(x.path.c_str(), &c), 1) << x.path << ": " << c.message;
            EXPECT_EQ(c.entries, x.model.m.size());
            EXPECT_EQ(c.live, x.model.liveCount());
        }
        // Now and then a tiny cache until the next close: many evictions.
        if (rng() % 2)
            buf_init((int16_t)(1 + rng() % 4));
        for (Tree &x : trees) {
            x.t = bt::OpenTree(x.path);
            ASSERT_NE(x.t, nullptr);
        }
    }

    // After a search that found `it`, a few steps on or back agree with the model.
    void stepFrom(Tree &x, Model::Map::const_iterator it) {
        bool forward = rng() % 2;
        int steps = 1 + (int)(rng() % 6);
        char key[127];
        int16_t len;
        uint32_t d;
        for (int i = 0; i < steps; i++) {
            it = forward ? x.model.nextLive(it) : x.model.prevLive(it);
            int16_t r = forward ? BtreeNext(x.t, key, &len, &d) : BtreePrev(x.t, key, &len, &d);
            if (it == x.model.m.end()) {
                ASSERT_EQ(r, 0);
                return;
            }
            ASSERT_EQ(r, 1);
            ASSERT_EQ(std::string(key, (size_t)len) + "/" + std::to_string(d), Model::text(it));
        }
    }

    void oneOperation(Tree &x) {
        Model &m = x.model;
        uint32_t d = 0;
        int op = (int)(rng() % 100);
        if (op < 40) { // insert, or revive
            std::string k = randomKey(x.maxLength);
            uint32_t datum = (uint32_t)(rng() % x.dataRange);
            if (op < 6 && !m.ids.empty()) {
                auto it = m.ids[rng() % m.ids.size()];
                k = it->second.key;
                if (!m.unique)
                    datum = it->second.datum;
            }
            ASSERT_EQ(bt::Insert(x.t, k, datum), m.insert(k, datum))
                << "insert " << k << "/" << datum;
        } else if (op < 55) { // delete
            std::string k = randomKey(x.maxLength);
            uint32_t datum = (uint32_t)(rng() % x.dataRange);
            if (op < 50 && !m.ids.empty()) {
                auto it = m.ids[rng() % m.ids.size()];
                k = it->second.key;
                datum = it->second.datum;
            }
            ASSERT_EQ(bt::Delete(x.t, k, datum), m.remove(k, datum))
                << "delete " << k << "/" << datum;
        } else if (op < 80) { // exact search, first of equal keys
            std::string k = randomKey(x.maxLength);
            auto it = m.lowerLive(k);
            bool found = it != m.m.end() && it->first.first == Upper(k);
            int16_t r = op < 70 ? bt::Search(x.t, k, BTREE_EXACT, &d)
                                : XBtreeSearch(x.t, k.data(), (int16_t)k.size(), BTREE_EXACT, &d);
            ASSERT_EQ(r, found ? 1 : 0) << "search " << k;
            if (found) {
                ASSERT_EQ(d, it->second.datum) << "search " << k;
                stepFrom(x, it);
            }
        } else if (op < 92) { // prefix search
            std::string k = randomKey(x.maxLength);
            k.resize(1 + rng() % k.size());
            auto it = m.lowerLive(k);
            bool found = it != m.m.end() && it->first.first.compare(0, k.size(), Upper(k)) == 0;
            ASSERT_EQ(bt::Search(x.t, k, BTREE_PREFIX, &d), found ? 1 : 0) << "prefix " << k;
            if (found) {
                ASSERT_EQ(d, it->second.datum) << "prefix " << k;
                stepFrom(x, it);
            }
        } else { // walk from either end
            bool forward = op % 2;
            size_t n = rng() % 20 == 0 ? SIZE_MAX : 1 + rng() % 30;
            ASSERT_EQ(bt::WalkAll(x.t, forward, n), m.all(forward, n));
        }
    }

    std::mt19937 rng{20240707};
    std::vector<std::string> pool;
    bt::TempDir dir;
    Tree trees[3];
};

TEST_F(RandomTest, HundredThousandOperationsAgreeWithTheModel) {
    const char *names[3] = {"HELP.QVX", "UNIQUE.BT", "LONG.BT"};
    for (int i = 0; i < 3; i++) {
        Tree &x = trees[i];
        x.path = dir.file(names[i]);
        x.model.unique = i == 1;
        x.dataRange = i == 1 ? 1000000 : (i == 0 ? 6 : 1u << 31);
        x.maxLength = i == 2 ? 127 : 40;
        const char *header =
            i == 0 ? bt::kHelpHeader : (i == 1 ? "" : "a longer header for this tree");
        ASSERT_EQ(
            BtreeCreate(x.path.c_str(), header, (uint16_t)strlen(header), x.model.unique ? 1 : 0),
            0);
        x.t = bt::OpenTree(x.path);
        ASSERT_NE(x.t, nullptr);
    }
    for (int op = 1; op <= 100000; op++) {
        oneOperation(trees[rng() % 3]);
        if (HasFatalFailure()) {
            FAIL() << "at operation " << op;
        }
        if (op % 7000 == 0) {
            ASSERT_NO_FATAL_FAILURE(reopenAll());
        }
    }
    ASSERT_NO_FATAL_FAILURE(reopenAll());
    for (Tree &x : trees) {
        EXPECT_EQ(bt::WalkAll(x.t, true), x.model.all(true));
        EXPECT_EQ(bt::WalkAll(x.t, false), x.model.all(false));
        EXPECT_GT(x.model.liveCount(), 1000u);
    }
    BTREECHECK c;
    ASSERT_EQ(BtreeCheckFile(trees[0].path.c_str(), &c), 1);
    EXPECT_GE(c.depth, 3);
}

} // namespace
