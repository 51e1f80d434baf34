// rfcontainer: wraps a plain file into the scrambled container or unwraps
// one, for making the shipped driver file and for looking inside projects.
//
//   rfcontainer encode PLAIN CONTAINER
//   rfcontainer decode CONTAINER PLAIN
//
// The exit status is the operation's code (0 to 7); any other code prints
// what it means. A wrong command line exits with 64.

#include "devices/container_file.h"

#include <QString>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kUsageError = 64;

const char* CodeText(ContainerCode code) {
    switch (code) {
    case ContainerCode::Ok:
        return "success";
    case ContainerCode::SourceNotOpened:
        return "the source file cannot be opened for reading";
    case ContainerCode::DestinationNotCreated:
        return "the destination file cannot be created";
    case ContainerCode::ReadFailed:
        return "the source file could not be read";
    case ContainerCode::WriteFailed:
        return "the destination file could not be written";
    case ContainerCode::SourceCloseFailed:
        return "the source file could not be closed";
    case ContainerCode::DestinationCloseFailed:
        return "the destination file could not be completed";
    case ContainerCode::NotAContainer:
        return "the source file is not a valid container";
    }
    return "unknown result";
}

int Usage() {
    std::fputs(
        "usage: rfcontainer encode PLAIN CONTAINER\n"
        "       rfcontainer decode CONTAINER PLAIN\n",
        stderr);
    return kUsageError;
}

}  // namespace

int main(int argc, char* argv[]) {
    if (argc != 4)
        return Usage();
    const bool encode = std::strcmp(argv[1], "encode") == 0;
    if (!encode && std::strcmp(argv[1], "decode") != 0)
        return Usage();
    const QString source = QString::fromLocal8Bit(argv[2]);
    const QString destination = QString::fromLocal8Bit(argv[3]);
    const ContainerCode code =
        encode ? EncodeContainerFile(source, destination) : DecodeContainerFile(source, destination);
    const bool aboutDestination = code == ContainerCode::DestinationNotCreated || code == ContainerCode::WriteFailed ||
                                  code == ContainerCode::DestinationCloseFailed;
    if (code != ContainerCode::Ok)
        std::fprintf(stderr, "rfcontainer: %s: %s (code %d)\n", aboutDestination ? argv[3] : argv[2], CodeText(code),
                     int(code));
    return int(code);
}
