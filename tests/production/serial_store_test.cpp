/*
 * Checks the SQLite serial store end to end: reserving values from a rule or a list inside a named
 * pool, skipping or refusing values already issued, recording chip outcomes, refusing files it
 * cannot serve, and exporting CSV. Each test works on one store file in a temporary folder the
 * fixture owns. Dropping a store and opening another on the same file stands for a restart.
 * ExecuteOn changes that file through its own Qt SQL connection, as a separate program would, so
 * tests can plant foreign tables or a different schema version.
 */
#include "production/sql_serial_store.h"
#include "production/sqlite_serial_store.h"
#include "tests/production/serial_store_cases.h"
#include "tests/support/qt_print.h"

#include <QFile>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <set>

namespace {

// Runs SQL on a store file behind the store's back, as another program would.
void ExecuteOn(const QString& path, const QString& sql) {
    {
        // The handle lives in the inner block so it is destroyed before removeDatabase runs; Qt
        // expects no QSqlDatabase to still use a connection when that connection is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("behind-the-back"));
        db.setDatabaseName(path);
        ASSERT_TRUE(db.open());
        // The SQL text goes into the failure message, so a broken statement shows which one it
        // was.
        ASSERT_TRUE(QSqlQuery(db).exec(sql)) << sql.toStdString();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("behind-the-back"));
}

class SerialStoreTest : public testing::Test {
protected:
    // A fixed name in the test's own folder, so every OpenStore and every direct open in one test
    // reach the same file.
    QString StorePath() const { return m_dir.filePath(QStringLiteral("serials.sqlite")); }

    // EXPECT rather than ASSERT lets this return the null store with the open error printed;
    // callers assert on the result themselves.
    std::unique_ptr<SerialStore> OpenStore() {
        Message error;
        auto store = OpenSqliteSerialStore(StorePath(), &error);
        EXPECT_TRUE(store) << error.text.toStdString();
        return store;
    }

    // WriteOnly truncates an existing file. The bytes reach disk when the QFile closes on return,
    // before the caller uses the path.
    QString Write(const QString& name, const QByteArray& content) {
        QFile file(m_dir.filePath(name));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return file.fileName();
    }

    // Removed with the fixture, so each test starts with no store file.
    QTemporaryDir m_dir;
};

TEST_F(SerialStoreTest, ValuesFollowTheRuleAcrossRestartsSkippingIssuedOnes) {
    struct Case {
        const char* name;
        UserDataItem item;
        std::vector<std::uint64_t> issuedBefore;  // by another project in the pool
        std::vector<std::uint64_t> expected;
    };
    // Worked case PlusKSkipsIssuedValues: width 4, step 3, seed 0, with 3 and 9 already taken by a
    // list. The rule gives 0, skips 3, gives 6, skips 9, then gives 0xC and 0xF. After that, 0xF +
    // 3 = 0x12 keeps only its low four bits, which is 0x2.
    const Case cases[] = {
        {"PlusOneWrapsAtItsWidth", Rule(SeedMode::PlusOne, 1, 8, 0xFE), {}, {0xFE, 0xFF, 0x00, 0x01}},
        {"MinusOneWrapsBelowZero", Rule(SeedMode::MinusOne, 1, 8, 0x01), {}, {0x01, 0x00, 0xFF, 0xFE}},
        {"PlusKSkipsIssuedValues", Rule(SeedMode::PlusK, 3, 4, 0x0), {0x3, 0x9}, {0x0, 0x6, 0xC, 0xF, 0x2}},
        {"MinusKAtFortyBits", Rule(SeedMode::MinusK, 5, 40, 0x3), {0x3}, {0xFFFFFFFFFE, 0xFFFFFFFFF9, 0xFFFFFFFFF4}},
        {"OverlappingSeedContinuesAfterTheLast",
         Rule(SeedMode::PlusOne, 1, 16, 0xFFB),
         {0xFFC, 0xFFD},
         {0xFFB, 0xFFE, 0xFFF, 0x1000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // All cases share one file, so the case name doubles as the pool and keeps one case's
        // issued values out of another's.
        const QString pool = QString::fromUtf8(c.name);
        std::vector<std::uint64_t> got;
        {
            // This store closes at the end of the block, before the next one opens on the same
            // file.
            auto store = OpenStore();
            ASSERT_TRUE(store);
            for (std::uint64_t value : c.issuedBefore)
                ASSERT_EQ(Reserve(*store, pool, FromList({value})), value);
            // Two values come from the first run; the rest come from the reopened store below.
            got.push_back(Reserve(*store, pool, FromRule(c.item)));
            got.push_back(Reserve(*store, pool, FromRule(c.item)));
        }
        // A new run (a restart) continues where the last one stopped.
        auto store = OpenStore();
        ASSERT_TRUE(store);
        // Draws until the case's expected count, so each case decides how far the restart must
        // continue.
        while (got.size() < c.expected.size())
            got.push_back(Reserve(*store, pool, FromRule(c.item)));
        EXPECT_EQ(got, c.expected);
    }
}

TEST_F(SerialStoreTest, ReservationsWithoutOutcomeStayIssuedAsUnknown) {
    // The shared check gets a factory, so it can open the store again whenever it needs a new run.
    ExpectReservationsWithoutOutcomeStayUnknown([this] { return OpenStore(); });
}

TEST_F(SerialStoreTest, NoSkipRefusesNamingTheValueAndWhereItWent) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    // 0x11 is issued through a list under station line-3 and writer writer-B, which the refusal
    // must name later.
    Reserve(*store, "P", FromList({0x11}), {"line-3", "writer-B"});
    const UserDataItem item = Rule(SeedMode::PlusOne, 1, 16, 0x10);
    // true asks the rule not to skip. The seed 0x10 is free and comes back as it is.
    EXPECT_EQ(Reserve(*store, "P", FromRule(item, true)), 0x10u);

    // The next rule value, 0x11, is already issued, so without skipping the reservation fails and
    // LastError explains why.
    EXPECT_FALSE(store->Reserve("P", FromRule(item, true), kStation));
    const Message& refusal = store->LastError();
    EXPECT_EQ(refusal.text, "S_Serial_ValueIssued");
    ASSERT_EQ(refusal.args.size(), 5u);
    EXPECT_EQ(refusal.args[0], platform::TextArg("0x11"));
    EXPECT_EQ(refusal.args[1], platform::TextArg("P"));
    // The third argument is only required to be non-empty; its text is not pinned here.
    EXPECT_NE(refusal.args[2], platform::TextArg(""));
    EXPECT_EQ(refusal.args[3], platform::TextArg("line-3"));
    EXPECT_EQ(refusal.args[4], platform::TextArg("writer-B"));
    // Skipping is the default.
    EXPECT_EQ(Reserve(*store, "P", FromRule(item)), 0x12u);
}

TEST_F(SerialStoreTest, AFullPoolIsRefused) {
    struct Case {
        const char* name;
        ValueSource source;
        std::size_t values;
    };
    // EvenStepReachesHalf: step 2 from 1 in three bits gives 1, 3, 5, 7, then 9 keeps its low bits
    // as 1 again, so only four values exist. ListUsedUp holds 0xA twice, so its list yields two
    // distinct values.
    const Case cases[] = {
        {"EveryTwoBitValue", FromRule(Rule(SeedMode::PlusOne, 1, 2, 0)), 4},
        {"EvenStepReachesHalf", FromRule(Rule(SeedMode::PlusK, 2, 3, 1)), 4},
        {"ListUsedUp", FromList({0xA, 0xB, 0xA}), 2},
    };
    // One store serves all cases; each case name is its own pool.
    auto store = OpenStore();
    ASSERT_TRUE(store);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A set proves the reserved values are distinct before the next reservation is expected to
        // fail.
        std::set<std::uint64_t> values;
        for (std::size_t i = 0; i < c.values; ++i)
            values.insert(Reserve(*store, c.name, c.source));
        EXPECT_EQ(values.size(), c.values);
        EXPECT_FALSE(store->Reserve(c.name, c.source, kStation));
        EXPECT_EQ(store->LastError().text, "S_Serial_PoolFull");
    }
}

TEST_F(SerialStoreTest, ReuseFailedReturnsOnlyValuesNothingWasWrittenWith) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    ValueSource source = FromRule(Rule(SeedMode::PlusOne, 1, 8, 0x20));
    // 0x20 and 0x21 are reserved and then both recorded as failed. They differ only in the third
    // field of the outcome, which is true for the one named untouched.
    const auto untouched = store->Reserve("P", source, kStation);
    const auto written = store->Reserve("P", source, kStation);
    ASSERT_TRUE(untouched && written);
    ASSERT_TRUE(store->Record(*untouched, {ChipOutcome::Failed, 3, true, {}}));
    ASSERT_TRUE(store->Record(*written, {ChipOutcome::Failed, 4, false, {}}));

    // With reuseFailed off, both failed values stay retired and the rule moves on to 0x22.
    EXPECT_EQ(Reserve(*store, "P", source), 0x22u);  // retired by default
    source.reuseFailed = true;
    // With reuseFailed on, 0x20 comes back, but 0x21 is still passed over, so the next value is
    // 0x23.
    EXPECT_EQ(Reserve(*store, "P", source), 0x20u);
    EXPECT_EQ(Reserve(*store, "P", source), 0x23u);
}

TEST_F(SerialStoreTest, ValueListsAreReadOrRefusedWithTheirLine) {
    struct Case {
        const char* name;
        QByteArray content;
        std::vector<std::uint64_t> values;
        QString key;  // of the refusal
        int line = 0;
    };
    const Case cases[] = {
        {"HexWithAndWithoutPrefix", "0x0A\r\n\n  ff \nDEAD\n", {0x0A, 0xFF, 0xDEAD}, {}},
        {"NotHexadecimal", "12\n0x1G\n", {}, "S_Serial_ListBadLine", 2},
        {"WiderThanTheItem", "\n10000\n", {}, "S_Serial_ListTooWide", 2},
        {"PrefixAlone", "0x\n", {}, "S_Serial_ListBadLine", 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = Write(QStringLiteral("list.txt"), c.content);
        Message error;
        const auto values = ReadValueList(path, 16, &error);
        if (c.key.isEmpty()) {
            ASSERT_TRUE(values) << error.text.toStdString();
            EXPECT_EQ(*values, c.values);
        } else {
            EXPECT_FALSE(values);
            EXPECT_EQ(error.text, c.key);
            ASSERT_GE(error.args.size(), 2u);
            // The second argument of a list refusal is the line it points at.
            EXPECT_EQ(error.args[1], platform::TextArg(c.line));
        }
    }
    Message error;
    // A file that cannot be opened has its own refusal.
    EXPECT_FALSE(ReadValueList(m_dir.filePath("missing.txt"), 16, &error));
    EXPECT_EQ(error.text, "S_Serial_ListUnreadable");
}

TEST_F(SerialStoreTest, ListValuesAreIssuedOnceInTheirPool) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const ValueSource list = FromList({0x5, 0x6, 0x7});
    EXPECT_EQ(Reserve(*store, "P", list), 0x5u);
    // Pool Q starts its own use of the same list, so 0x5 is issued again there.
    EXPECT_EQ(Reserve(*store, "Q", list), 0x5u);  // another pool
    // The store is closed before reopening, so the next value depends only on what the file kept:
    // P continues with 0x6.
    store.reset();
    store = OpenStore();
    ASSERT_TRUE(store);
    EXPECT_EQ(Reserve(*store, "P", list), 0x6u);
}

TEST_F(SerialStoreTest, ConcurrentStoresOnOneFileNeverShareAValue) {
    ASSERT_TRUE(OpenStore());  // the schema exists before the race
    ExpectStationsNeverShareAValue(
        [this] {
            Message error;
            return OpenSqliteSerialStore(StorePath(), &error);
        },
        3, 40);
}

TEST_F(SerialStoreTest, FilesThatCannotServeAreRefusedAndLeftAlone) {
    struct Case {
        const char* name;
        std::function<void(const QString&)> prepare;
        QString key;
    };
    // NotADatabase puts plain text where the store should be. AnotherProgramsDatabase is a valid
    // SQLite file with a foreign table. NewerSchema and ReadOnly start from a real store and then
    // change its version row or its permissions.
    const Case cases[] = {
        {"NotADatabase", [this](const QString&) { Write("serials.sqlite", "chip list\n"); }, "S_Serial_NotAStore"},
        {"AnotherProgramsDatabase", [](const QString& path) { ExecuteOn(path, "CREATE TABLE customers (name TEXT)"); },
         "S_Serial_NotAStore"},
        {"NewerSchema",
         [this](const QString& path) {
             ASSERT_TRUE(OpenStore());
             ExecuteOn(path, "UPDATE store_info SET value = '99' WHERE name = 'schema_version'");
         },
         "S_Serial_NewerSchema"},
        {"ReadOnly",
         [this](const QString& path) {
             ASSERT_TRUE(OpenStore());
             QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::ReadGroup);
         },
         "S_Serial_ReadOnly"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears the previous case's file so each case prepares from nothing.
        QFile::remove(StorePath());
        c.prepare(StorePath());
        // The bytes are captured before the open attempt, to prove that a refused open writes
        // nothing.
        QFile before(StorePath());
        ASSERT_TRUE(before.open(QIODevice::ReadOnly));
        const QByteArray content = before.readAll();

        Message error;
        EXPECT_FALSE(OpenSqliteSerialStore(StorePath(), &error));
        EXPECT_EQ(error.text, c.key);
        QFile after(StorePath());
        ASSERT_TRUE(after.open(QIODevice::ReadOnly));
        EXPECT_EQ(after.readAll(), content);
        // Gives the owner write access back after the read-only case, so the next case and the
        // folder cleanup work on a writable file.
        QFile::setPermissions(StorePath(), QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
}

TEST_F(SerialStoreTest, NewerSchemaMessageNamesBothVersions) {
    ASSERT_TRUE(OpenStore());
    ExecuteOn(StorePath(), "UPDATE store_info SET value = '7' WHERE name = 'schema_version'");
    Message error;
    EXPECT_FALSE(OpenSqliteSerialStore(StorePath(), &error));
    // The version row was set to 7, so the refusal names the path, 7, and the version this build
    // writes.
    EXPECT_EQ(error.args, (platform::TextArgs{StorePath(), 7, SqlSerialStore::kSchemaVersion}));
}

TEST_F(SerialStoreTest, ExportQuotesFieldsAndShowsUnknownOutcomes) {
    auto store = OpenStore();
    ASSERT_TRUE(store);
    const ValueSource source = FromRule(Rule(SeedMode::PlusOne, 1, 16, 0xA0));
    // The pool name holds a comma and quotes, and the recorded text holds a newline and quotes, so
    // the export's quoting is exercised on both kinds of field.
    const auto chip = store->Reserve("Pool, \"main\"", source, {"st", "wr"});
    ASSERT_TRUE(chip);
    ASSERT_TRUE(store->Record(*chip, {ChipOutcome::Programmed, 0, false, "ID=0x1\nCRC=\"ok\""}));
    // A second chip is reserved but never recorded, so its row must show an unknown outcome with
    // an empty result code.
    Reserve(*store, "Pool, \"main\"", source, {"st", "wr"});

    const QString out = m_dir.filePath("export.csv");
    ASSERT_TRUE(store->ExportCsv(out)) << store->LastError().text.toStdString();
    QFile file(out);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString csv = QString::fromUtf8(file.readAll());
    // Rows end with CRLF, while the newline inside the quoted field is a bare LF. Splitting on
    // CRLF therefore keeps that field whole and leaves an empty piece after the final row's
    // terminator.
    const QStringList rows = csv.split("\r\n");
    ASSERT_EQ(rows.size(), 4) << csv.toStdString();  // header, two chips, the end
    EXPECT_EQ(rows[0], "pool,value,status,result_code,station,writer,reserved_at,recorded_at,other_values");
    EXPECT_TRUE(rows[1].startsWith("\"Pool, \"\"main\"\"\",0xA0,programmed,0,st,wr,")) << rows[1].toStdString();
    EXPECT_TRUE(rows[1].endsWith(",\"ID=0x1\nCRC=\"\"ok\"\"\"")) << rows[1].toStdString();
    EXPECT_TRUE(rows[2].startsWith("\"Pool, \"\"main\"\"\",0xA1,unknown,,st,wr,")) << rows[2].toStdString();
    EXPECT_EQ(rows[3], "");
}

}  // namespace
