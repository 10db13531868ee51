// The four sets' tables: their controls' ids, types and order, the counts of each type, and the
// records that each row takes in turn.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "app/osd_set_tables.h"

namespace {

// A run stands for consecutive ids of one type, both ends included, so {6043, 6049, 't'} means
// seven text controls and a single control has first equal to last. The lists below are expanded
// and compared with the rows of the real tables, so a change to a table's rows needs the same
// change here.
struct Ids {
    int first, last;  // a run of ids
    char type;        // 'i', 't' or 'b'
};

// The sets' controls in array order.
const std::vector<Ids> kMainIds = {
    {5000, 5000, 'b'},   {6056, 6056, 'b'},   {6042, 6042, 'b'},   {6059, 6059, 'b'},   {7129, 7129, 'i'},
    {7107, 7112, 'i'},   {6043, 6049, 't'},   {6057, 6058, 't'},   {7123, 7127, 'i'},   {19023, 19028, 'b'},
    {19016, 19016, 'i'}, {20000, 20004, 'i'}, {6001, 6001, 't'},   {6000, 6000, 't'},   {6016, 6016, 't'},
    {19000, 19000, 't'}, {19004, 19004, 't'}, {19010, 19010, 't'}, {19018, 19022, 't'}, {20015, 20019, 't'},
    {20008, 20008, 't'}, {6002, 6004, 't'},   {6015, 6015, 't'},   {19005, 19008, 't'}, {19017, 19017, 'i'},
    {20024, 20028, 'i'}, {19011, 19015, 't'}, {6017, 6018, 't'},   {35048, 35048, 't'}, {7016, 7016, 'i'},
    {7015, 7015, 'i'},   {6033, 6033, 't'},   {6032, 6032, 't'},   {7014, 7014, 'i'},   {7000, 7000, 'i'},
    {7122, 7122, 'i'},   {7007, 7007, 'i'},   {7121, 7121, 'i'},   {7025, 7026, 'i'},   {7010, 7010, 'i'},
    {7012, 7012, 'i'},   {7003, 7006, 'i'},   {7031, 7033, 'i'},   {7013, 7013, 'i'},   {7021, 7024, 'i'},
    {20036, 20040, 'i'}, {7029, 7030, 'i'},   {20009, 20012, 'i'}, {7018, 7018, 'i'},   {7035, 7035, 'i'},
    {7053, 7053, 'i'},   {7141, 7141, 'i'},   {20029, 20029, 'i'}, {7130, 7133, 'i'},   {6060, 6062, 't'},
    {7134, 7140, 'i'},   {7142, 7143, 'i'},   {20030, 20032, 't'}, {20033, 20035, 'i'}, {7055, 7055, 'i'},
    {7144, 7144, 'i'},   {7148, 7151, 'i'},
};
// Order matters, not just membership. A run can only count upwards, so ids that descend are split:
// 15044 comes before 15043, and 14015 before 14014.
const std::vector<Ids> kMenuIds = {
    {15049, 15051, 'b'}, {14076, 14083, 'b'}, {12001, 12001, 'b'}, {15012, 15024, 't'}, {15034, 15042, 't'},
    {15044, 15044, 't'}, {15043, 15043, 't'}, {15005, 15007, 't'}, {15009, 15011, 't'}, {15000, 15000, 't'},
    {15045, 15048, 't'}, {14000, 14000, 'i'}, {14004, 14011, 'i'}, {14019, 14019, 'i'}, {14016, 14017, 'i'},
    {14060, 14060, 'i'}, {14064, 14067, 'i'}, {14068, 14069, 't'}, {14015, 14015, 'i'}, {14014, 14014, 'i'},
    {14072, 14073, 'i'}, {14074, 14075, 't'}, {14071, 14071, 't'}, {14085, 14087, 't'}, {14084, 14084, 't'},
};
// All five ids also occur in the main set, so an id identifies a control only within its set.
const std::vector<Ids> kLaunchIds = {{7013, 7013, 'i'}, {7131, 7131, 'i'}, {7144, 7144, 'i'}, {6016, 6016, 't'}, {6060, 6060, 't'}};
const std::vector<Ids> kAnimationIds = {{7061, 7070, 'i'}};

// Expands the runs into one string, so {7142, 7143, 'i'} becomes "7142i 7143i ". The overload
// below must keep the same format, trailing space included, because the test compares the two
// strings directly.
std::string Listed(const std::vector<Ids>& runs) {
    std::string out;
    for (const Ids& run : runs)
        for (int id = run.first; id <= run.last; ++id) out += std::to_string(id) + run.type + ' ';
    return out;
}

std::string Listed(const CamOsdSetTables& set) {
    std::string out;
    // Any type that is neither icon nor text prints as 'b', so this string alone does not prove
    // that a row is a bar. The counts by type in the test do that.
    for (const CZuOSDCommonRecord& row : set.common)
        out += std::to_string(row.id) + (row.type == kOsdTypeIcon ? 'i' : row.type == kOsdTypeText ? 't' : 'b') + ' ';
    return out;
}

TEST(OsdSetTables, EachSetHoldsItsControlsInOrderWithOneRecordOfItsTypeEach) {
    struct Case {
        const char* name;
        const CamOsdSetTables& set;
        const std::vector<Ids>& ids;
        std::size_t icons, texts, bars;
    };
    const Case cases[] = {
        {"main", MainOsdSet(), kMainIds, 85, 50, 10},
        {"menu", MenuOsdSet(), kMenuIds, 21, 44, 12},
        {"launch", LaunchOsdSet(), kLaunchIds, 3, 2, 0},
        {"animation", AnimationOsdSet(), kAnimationIds, 10, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Listed(c.set), Listed(c.ids));
        // Indexing the map with an absent type yields 0, which is what the launch set's bars and
        // the animation set's texts and bars rely on.
        std::map<std::int32_t, std::size_t> rows;
        for (const CZuOSDCommonRecord& row : c.set.common) ++rows[row.type];
        EXPECT_EQ(rows[kOsdTypeIcon], c.icons);
        EXPECT_EQ(rows[kOsdTypeText], c.texts);
        EXPECT_EQ(rows[kOsdTypeBar], c.bars);
        // Rows and type records live in separate arrays, so both are counted. One record too few
        // or too many would leave rows without a record or records without a row.
        EXPECT_EQ(c.set.icons.size(), c.icons);
        EXPECT_EQ(c.set.texts.size(), c.texts);
        EXPECT_EQ(c.set.bars.size(), c.bars);
        // The sum also rules out rows of a fourth type: the main set must have exactly 85 + 50 +
        // 10 = 145 rows.
        EXPECT_EQ(c.set.common.size(), c.icons + c.texts + c.bars);
    }
}

TEST(OsdSetTables, OnlyTheShutterShowsAtCreationAndEveryRowStartsUnlaidOut) {
    for (const CamOsdSetTables* set : {&MainOsdSet(), &MenuOsdSet(), &AnimationOsdSet()}) {
        for (const CZuOSDCommonRecord& row : set->common) {
            SCOPED_TRACE(row.id);
            // The set is recognised by its address, since the id alone would not tell the main
            // set's 7144 from another set's. The conditional applies to the whole && expression,
            // giving 1 for that one row and 0 for the rest.
            EXPECT_EQ(row.visible, set == &MainOsdSet() && row.id == 7144 ? 1 : 0);
            EXPECT_EQ(row.index, 0);
            EXPECT_EQ(row.x2, 0);
            EXPECT_EQ(row.y2, 0);
        }
    }
}

// A row's records are those of its own control: the copy finds them by id.
TEST(OsdSetTables, ACopyFindsEachControlsOwnRecords) {
    CamOsdSetCopy main = CamOsdSetCopy::Of(MainOsdSet());
    ASSERT_NE(main.IconOf(7144), nullptr);
    EXPECT_EQ(main.IconOf(7144)->imageId, 1560u);
    EXPECT_EQ(main.IconOf(7000)->imageId, 1200u);
    EXPECT_EQ(main.IconOf(7013)->frameCount, 10);
    // 7151 is the last icon row, so a record missing or added anywhere earlier among the icons
    // would show up here as a wrong link.
    EXPECT_EQ(main.IconOf(7151)->linkId, 7150);
    ASSERT_NE(main.TextOf(6044), nullptr);
    EXPECT_EQ(main.TextOf(6044)->fontHeight, 14);
    EXPECT_EQ(main.TextOf(6016)->fontHeight, 40);
    // The id exists in the main set, so the null result shows that the lookup checks the type as
    // well. The next check uses an id that is in no row at all.
    EXPECT_EQ(main.TextOf(7144), nullptr) << "an icon has no text record";
    EXPECT_EQ(main.IconOf(1), nullptr);
    // TypeIndex takes a row position and gives the place among rows of the same type, counted from
    // 0. Row 0 is the first bar, and the last row, 144, is icon 84.
    EXPECT_EQ(main.TypeIndex(0), 0);
    EXPECT_EQ(main.TypeIndex(main.Count() - 1), 84) << "7151 is the 85th icon";

    CamOsdSetCopy launch = CamOsdSetCopy::Of(LaunchOsdSet());
    const CZuOSDCommonRecord* shutter = launch.Row(7144);
    ASSERT_NE(shutter, nullptr);
    EXPECT_EQ(shutter->style, 0x80000000u);
    EXPECT_EQ(shutter->x1, 160);
    EXPECT_EQ(shutter->y1, 595);
    EXPECT_EQ(launch.Row(7013)->key, 0u) << "the launch picture's key is 0 until laid out";
    // Comparing with a string view compares the characters, not the addresses.
    EXPECT_EQ(launch.TextOf(6060)->text, std::u16string_view(u"Profile name"));
}

}  // namespace
