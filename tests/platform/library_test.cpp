/*
 * Checks that a library loaded by two objects stays mapped after one of them is destroyed, and
 * that a bare or missing path fails with an error text and leaves nothing to resolve.
 */
#include "platform/library.h"

#include <gtest/gtest.h>

TEST(Library, OneUserUnloadingLeavesTheFileToTheOthers) {
    // Two users of one file, as two burn-data objects or two links may be.
    const QString path = qEnvironmentVariable("PARAMORA_STAGE") + "/bin/" + platform::PlatformLibraryName("Quendle");
    platform::SharedLibrary first;
    ASSERT_TRUE(first.Load(path)) << first.ErrorText().toStdString();
    {
        // Destroyed at the closing brace; if that unloaded the file for both objects, the calls
        // through first below would fail.
        platform::SharedLibrary second;
        ASSERT_TRUE(second.Load(path));
    }
    const auto create = reinterpret_cast<int (*)(const char*)>(first.Resolve("CreateSmartBurn"));
    ASSERT_NE(create, nullptr);
    EXPECT_NE(create("TQ3307"), 0);  // would jump into an unmapped file
    const auto destroy = reinterpret_cast<void (*)()>(first.Resolve("DestroySmartBurn"));
    destroy();
}

TEST(Library, LoadsOnlyByAbsolutePath) {
    platform::SharedLibrary library;
    EXPECT_FALSE(library.Load(platform::PlatformLibraryName("m")));
    EXPECT_FALSE(library.ErrorText().isEmpty());
    EXPECT_FALSE(library.Load("/nonexistent/" + platform::PlatformLibraryName("Formulon")));
    EXPECT_EQ(library.Resolve("anything"), nullptr);
}
