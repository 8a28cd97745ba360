// The hand-written JSON must read byte for byte as nlohmann's dump() of the same tree: answers
// written either way are compared and cached by their bytes.
#include "json_out.h"
#include "util.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <random>

using lumora::server::JsonOut;
using json = nlohmann::ordered_json;

TEST(JsonOut, KurusReadsAsTheLiraDouble)
{
    std::vector<int64_t> amounts;
    for (int64_t k = -20'000; k <= 20'000; ++k)
        amounts.push_back(k);
    std::mt19937_64 random(7);
    for (int i = 0; i < 200'000; ++i) {
        // Every size up to past the exact range, where the double takes over.
        int64_t limit = int64_t{1} << (i % 50);
        amounts.push_back(static_cast<int64_t>(random() % static_cast<uint64_t>(limit)) * (i % 3 ? 1 : -1));
    }
    for (int64_t k : {int64_t{9'999'999'999'999}, int64_t{10'000'000'000'000}, int64_t{-9'999'999'999'999}})
        amounts.push_back(k);
    int wrong = 0;
    for (int64_t k : amounts) {
        JsonOut out;
        out.kurus(k);
        std::string expected = json(lumora::server::toLira(k)).dump();
        if (out.take() != expected && ++wrong < 5)
            ADD_FAILURE() << k << " kuruş: expected " << expected;
    }
    EXPECT_EQ(wrong, 0);
}

TEST(JsonOut, NestingAndCommasReadAsDump)
{
    json tree = {{"success", true},
                 {"data",
                  {{"items", {{{"id", 1}, {"name", "Ayşe \"Tırnak\"\n"}, {"tags", json::array()}}, {{"id", -2}}}},
                   {"empty", json::object()},
                   {"total", 12.5},
                   {"none", nullptr}}}};
    JsonOut out;
    out.beginAnswer().beginObject().key("items").beginArray();
    out.beginObject().key("id").value(int64_t{1}).key("name").value("Ayşe \"Tırnak\"\n");
    out.key("tags").beginArray().endArray().endObject();
    out.beginObject().key("id").value(int64_t{-2}).endObject();
    out.endArray().key("empty").beginObject().endObject().key("total").kurus(1250).key("none").null();
    out.endObject().endObject();
    EXPECT_EQ(out.take(), tree.dump());
}
