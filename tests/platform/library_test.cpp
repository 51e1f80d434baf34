#include "platform/library.h"

#include <gtest/gtest.h>

TEST(Library, LoadsOnlyByAbsolutePath) {
    platform::SharedLibrary library;
    EXPECT_FALSE(library.Load(platform::PlatformLibraryName("m")));
    EXPECT_FALSE(library.ErrorText().isEmpty());
    EXPECT_FALSE(library.Load("/nonexistent/" + platform::PlatformLibraryName("Formulon")));
    EXPECT_EQ(library.Resolve("anything"), nullptr);
}
