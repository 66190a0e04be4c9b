// Readings: their stored form, search folding, 五十音順, and how they are kept in
// the document (only where given).
#include "store/kana.h"

#include "store/member_store.h"
#include "store_fixture.h"

using namespace kestrova;
using namespace kestrova::testing;

TEST(Kana, ReadingsAreStoredAsHiragana) {
    const std::pair<QString, QString> cases[] = {
        {"やまだ", "やまだ"},
        {"ヤマダ", "やまだ"},
        {"ﾔﾏﾀﾞ ﾀﾛｳ", "やまだ たろう"},       // half-width, voiced mark joined
        {"  サトウ　イチロウ ", "さとう いちろう"},  // ideographic space folded, trimmed
        {"ヴァイオリン", "ゔぁいおりん"},
        {"ユーリ", "ゆうり"},                // the long vowel written out, as hiragana readings are
        {"", ""},
        {"山田", "山田"},                    // kanji are left as they are
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(normalize_reading(in), out) << in.toStdString();
}

TEST(Kana, SearchFoldingJoinsWidthCaseAndKana) {
    const std::pair<QString, QString> cases[] = {
        {"３年", "3年"}, {"ｱｷﾗ", "あきら"}, {"アキラ", "あきら"}, {"ＰＴＡ", "pta"}, {"ﾔﾏﾀﾞ", "やまだ"},
        {"山田 花子", "山田 花子"},  // spaces stay: a typed space is searched for
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(fold_for_search(in), out) << in.toStdString();
}

TEST(Kana, KanaAloneIsTold) {
    EXPECT_TRUE(is_kana("やまだ"));
    EXPECT_TRUE(is_kana("ヤマダ　タロウ"));
    EXPECT_TRUE(is_kana("ﾔﾏﾀﾞ"));
    EXPECT_FALSE(is_kana("山田"));
    EXPECT_FALSE(is_kana("やまd"));
    EXPECT_FALSE(is_kana(""));
    EXPECT_FALSE(is_kana(" "));
}

TEST_F(StoreTest, GojuonOrderByReadingThenNameWithoutReadingsLastAsTheyWere) {
    auto dm = open();
    dm->members().add_member("渡辺", {{"a", "1年"}}, "一般会員", "", "", "わたなべ");
    dm->members().add_member("読みなし乙", {{"b", "1年"}}, "一般会員");
    dm->members().add_member("佐藤", {{"c", "2年"}}, "一般会員", "", "", "さとう");
    dm->members().add_member("伊藤", {{"d", "3年"}}, "一般会員", "", "", "いとう");
    dm->members().add_member("読みなし甲", {{"e", "2年"}}, "一般会員");
    dm->members().add_member("後藤", {{"f", "1年"}}, "一般会員", "", "", "ごとう");  // voiced: after こ, before さ
    dm->members().add_member("小鳥遊", {{"g", "1年"}}, "一般会員", "", "", "たかなし");
    dm->members().add_member("高梨", {{"h", "1年"}}, "一般会員", "", "", "たかなし");  // same reading: by name
    dm->members().add_member("工藤", {{"i", "4年"}}, "一般会員", "", "", "くどう");
    std::vector<Member> ms = dm->members().get_members();
    sort_by_reading(ms);
    // 小(U+5C0F) before 高(U+9AD8); the two without a reading in the store's order (grade, then name).
    EXPECT_EQ(names(ms), (QStringList{"伊藤", "工藤", "後藤", "佐藤", "小鳥遊", "高梨", "渡辺", "読みなし乙", "読みなし甲"}));
}

TEST_F(StoreTest, ReadingsAreWrittenOnlyWhereGiven) {
    auto dm = open();
    const QString plain = dm->members().add_member("山田", {{"太郎", "1年"}}, "一般会員").id();
    const QString read =
        dm->members().add_member("佐藤", {{"花子", "2年", "はなこ"}}, "一般会員", "", "", "さとう").id();
    const Json doc = Json::parse(read_bytes(data_file()).toStdString());
    const Json& a = doc["members"][0];
    const Json& b = doc["members"][1];
    EXPECT_FALSE(a.contains("parent_kana"));
    EXPECT_FALSE(a["children"][0].contains("kana"));
    EXPECT_EQ(b["parent_kana"], "さとう");
    EXPECT_EQ(b["children"][0]["kana"], "はなこ");

    // An edit that clears the reading removes the key; one that gives a reading adds it.
    ASSERT_TRUE(dm->members().update_member(read, {.parent_kana = QString()}));
    ASSERT_TRUE(dm->members().update_member(plain, {.parent_kana = QStringLiteral("やまだ")}));
    auto again = open();
    EXPECT_EQ(again->members().get_member_by_id(read).parent_kana(), QString());
    EXPECT_FALSE(again->members().get_member_by_id(read).json().contains("parent_kana"));
    EXPECT_EQ(again->members().get_member_by_id(plain).parent_kana(), QStringLiteral("やまだ"));
    EXPECT_EQ(again->members().get_member_by_id(read).children()[0].kana, QStringLiteral("はなこ"));
}

TEST_F(StoreTest, TheAdvanceKeepsChildrensReadings) {
    auto dm = open();
    const QString id =
        dm->members()
            .add_member("佐藤", {{"花子", "2年", "はなこ"}, {"一郎", "5年"}}, "一般会員", "", "", "さとう")
            .id();
    dm->advance_year();
    const std::vector<Child> kids = dm->members().get_member_by_id(id).children();
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_EQ(kids[0], (Child{"花子", "3年", "はなこ"}));
    EXPECT_EQ(kids[1], (Child{"一郎", "6年", ""}));
    EXPECT_FALSE(dm->members().get_member_by_id(id).json()["children"][1].contains("kana"));
}
