// libQuendle.so as the program loads it: from the staged program folder by
// path, its four calls looked up by name.

#include "quendle/quendle.h"
#include "platform/library.h"
#include "tests/support/temp_tree.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

namespace {

using Block = std::vector<unsigned char>;

// Each test loads a private copy of the staged library, so it starts with no
// device prepared whatever the tests before it left behind in the process.
class QuendleTest : public ::testing::Test {
protected:
    void SetUp() override {
        const QString name = platform::PlatformLibraryName(QStringLiteral("Quendle"));
        const QString copy = m_folder.filePath(name);
        ASSERT_TRUE(QFile::copy(StagedProgramFolder() + u'/' + name, copy));
        ASSERT_TRUE(m_library.Load(copy)) << m_library.ErrorText().toStdString();
        create = reinterpret_cast<decltype(create)>(m_library.Resolve("CreateSmartBurn"));
        output = reinterpret_cast<decltype(output)>(m_library.Resolve("OutputSmartBurnData"));
        parse = reinterpret_cast<decltype(parse)>(m_library.Resolve("ParseSmartBurnData"));
        destroy = reinterpret_cast<decltype(destroy)>(m_library.Resolve("DestroySmartBurn"));
        ASSERT_TRUE(create && output && parse && destroy);
    }
    void TearDown() override {
        if (destroy)
            destroy();
    }

    // The block for `flags` as a caller keeps it: copied out of the library,
    // in a buffer of exactly its length so a read beyond it shows under ASan.
    Block Output(const char* device, unsigned char flags) {
        EXPECT_TRUE(create(device)) << device;
        unsigned char* block = nullptr;
        int length = 0;
        if (!output(flags, &block, &length) || !block || length <= 0) {
            ADD_FAILURE() << "no block for " << device;
            return {};
        }
        return Block(block, block + length);
    }

    // The flags, or -1 when parsing fails.
    int Parse(const char* device, const Block& block) {
        if (!create(device))
            return -1;
        unsigned char flags = 0;
        return parse(&flags, block.data()) ? flags : -1;
    }

    decltype(&CreateSmartBurn) create = nullptr;
    decltype(&OutputSmartBurnData) output = nullptr;
    decltype(&ParseSmartBurnData) parse = nullptr;
    decltype(&DestroySmartBurn) destroy = nullptr;

private:
    QTemporaryDir m_folder;
    platform::SharedLibrary m_library;
};

constexpr unsigned char kUserDataBit = 0x10;

// Program files written by earlier builds must still read: the layout and
// the check are pinned byte for byte (the check computed with zlib's crc32).
TEST_F(QuendleTest, BlockLayoutIsPinned) {
    EXPECT_EQ(Output("TQ3307", 0x0E), (Block{0x08, 0x00, 0x0E, 0x01, 0xEC, 0xA6, 0xDE, 0x9F}));
    EXPECT_EQ(Output("tq3307_SOP8", 0x00), (Block{0x08, 0x00, 0x00, 0x01, 0x62, 0x8B, 0x5D, 0x01}));
}

TEST_F(QuendleTest, EveryFlagByteRoundTripsForEveryDevice) {
    const std::string longName(199, 'Q');
    for (const char* device : {"TQ3307", "TQ9150", "tq2105", "TQ 4620 A", "\xC4\xE3\xBA\xC3", longName.c_str()}) {
        for (int flags = 0; flags < 256; ++flags) {
            SCOPED_TRACE(testing::Message() << device << " flags " << flags);
            const Block block = Output(device, static_cast<unsigned char>(flags));
            const int expected = flags & ~kUserDataBit;
            ASSERT_EQ(block.size(), 8u);
            // What a program file relies on: the length word and the flags byte.
            EXPECT_EQ(block[0] | block[1] << 8, 8);
            EXPECT_EQ(block[2], expected);
            EXPECT_EQ(Parse(device, block), expected);
        }
    }
}

TEST_F(QuendleTest, BlockReadsOnlyForTheDeviceItWasMadeFor) {
    struct Case {
        const char* madeFor;
        const char* parsedAs;
        bool reads;
    };
    const Case cases[] = {
        {"TQ3307", "TQ3308", false},
        {"TQ3307", "TQ330", false},
        {"TQ3307", "TQ33071", false},
        {"TQ3307", "TQ3307 ", false},
        {"TQ3307", "XTQ3307", false},
        {"TQ6102", "TQ6102A", false},
        {"TQ3307", "\xC4\xE3", false},
        // Output gets the name cut before "_", parse the whole one.
        {"TQ3307", "TQ3307_SOP8", true},
        {"TQ3307_A", "TQ3307_B", true},
        {"TQ3307", "TQ3307_", true},
        // Device names match without case elsewhere in the program.
        {"TQ3307", "tq3307", true},
        // Only ASCII letters fold.
        {"TQ\xC4", "TQ\xE4", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.madeFor << " parsed as " << c.parsedAs);
        const Block block = Output(c.madeFor, 0x0E);
        EXPECT_EQ(Parse(c.parsedAs, block), c.reads ? 0x0E : -1);
    }
}

TEST_F(QuendleTest, AnyDamagedByteFails) {
    for (unsigned char flags : {0x00, 0x0E}) {
        const Block good = Output("TQ3307", flags);
        ASSERT_EQ(good.size(), 8u);
        for (std::size_t index = 0; index < good.size(); ++index) {
            for (int damage = 1; damage < 256; ++damage) {
                Block bad = good;
                bad[index] ^= static_cast<unsigned char>(damage);
                ASSERT_EQ(Parse("TQ3307", bad), -1) << "byte " << index << " xor " << damage;
            }
        }
    }
}

// Blocks whose check is right for TQ3307 (computed with zlib's crc32) but
// whose content this library never outputs.
TEST_F(QuendleTest, WellCheckedBlocksOfAnotherFormFail) {
    struct Case {
        const char* name;
        Block block;
    };
    const Case cases[] = {
        {"version 0", {0x08, 0x00, 0x0E, 0x00, 0x7A, 0x96, 0xD9, 0xE8}},
        {"version 2, a later format", {0x08, 0x00, 0x0E, 0x02, 0x56, 0xF7, 0xD7, 0x06}},
        // Its reader should have cleared the user-data bit; it must not
        // reach the decoded flags.
        {"user-data bit set", {0x08, 0x00, 0x1E, 0x01, 0xBD, 0xB4, 0x1C, 0xD5}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Parse("TQ3307", c.block), -1) << c.name;
}

// Only the length word is read when it is not the block's own: the buffer
// holds nothing else, so reading on shows under ASan.
TEST_F(QuendleTest, WrongLengthWordFailsWithoutReadingOn) {
    for (unsigned length : {0u, 2u, 6u, 7u, 9u, 16u, 0x0800u, 0xFFFFu}) {
        SCOPED_TRACE(length);
        EXPECT_EQ(Parse("TQ3307", Block{static_cast<unsigned char>(length), static_cast<unsigned char>(length >> 8)}),
                  -1);
    }
}

TEST_F(QuendleTest, NothingWorksWithoutAPreparedDevice) {
    const Block good{0x08, 0x00, 0x0E, 0x01, 0xEC, 0xA6, 0xDE, 0x9F};  // TQ3307, flags 0x0E
    unsigned char* block = nullptr;
    int length = 0;
    unsigned char flags = 0;
    auto expectUnprepared = [&](const char* when) {
        SCOPED_TRACE(when);
        EXPECT_FALSE(output(0x0E, &block, &length));
        EXPECT_FALSE(parse(&flags, good.data()));
    };

    expectUnprepared("before CreateSmartBurn");
    ASSERT_EQ(Parse("TQ3307", good), 0x0E);
    destroy();
    expectUnprepared("after DestroySmartBurn");

    // A failed Create must not leave the device before it prepared.
    std::vector<const char*> refused{nullptr, "", "_", "_TQ3307"};
    for (const char* name : refused) {
        ASSERT_TRUE(create("TQ3307"));
        EXPECT_FALSE(create(name)) << (name ? name : "null");
        expectUnprepared("after a refused name");
    }

    ASSERT_TRUE(create("TQ3307"));
    EXPECT_FALSE(output(0x0E, nullptr, &length));
    EXPECT_FALSE(output(0x0E, &block, nullptr));
    EXPECT_FALSE(parse(nullptr, good.data()));
    EXPECT_FALSE(parse(&flags, nullptr));
}

}  // namespace
