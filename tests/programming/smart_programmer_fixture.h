#pragma once
// Mass production against a real writer emulator: a TQ8808 project on the
// staged engine, the settings file of the test's own, a download-model
// writer on a socket folder of its own, and the Smart Programming model
// over them. The production run's tests build on it too.

#include "devices/container_file.h"
#include "devices/device_file.h"
#include "devices/driver_catalogue.h"
#include "platform/profile.h"
#include "programming/program_file.h"
#include "programming/smart_program.h"
#include "tests/gui/staged_engine_test.h"
#include "tests/support/journal.h"
#include "tests/writer/emulator_process.h"
#include "writer/writer_link.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

// What a job told its front, and when the monitor was paused around it.
class JobJournal : public JobObserver, public Journal {
public:
    void Line(const QString& text) override { Add("line: " + text); }
    MessageAnswer Ask(const Message& message) override {
        Add("ask: " + message.text);
        return MessageAnswer::Ok;
    }
    void Finished(bool ok) override { Add(ok ? "finished: ok" : "finished: failed"); }
};

class SmartProgrammerTest : public StagedEngineTest {
protected:
    void SetUp() override {
        StagedEngineTest::SetUp();
        qputenv("PARAMORA_WRITER_DIR", sockets.path().toLocal8Bit());
        QFile::copy(state.folders.SettingsFile, tree.Path("rfcon.ini"));
        state.folders.SettingsFile = tree.Path("rfcon.ini");
        QFile::setPermissions(state.folders.SettingsFile, QFile::ReadOwner | QFile::WriteOwner);
        programFiles = std::make_unique<CProgramFileWriter>(state, sink, *set);
        set->SetProgramFileWriter(programFiles.get());
        state.CurrentDevice = QStringLiteral("TQ8808");
        state.CurrentProjectPath = QDir(projects.path()).filePath("line.efs");
        ASSERT_EQ(set->OpenCurrentProject(), CParameterSet::ProjectOpening::Opened);
        ASSERT_TRUE(set->SaveProject(state.CurrentProjectPath));
        drivers.LoadDriverSection(state.CurrentDevice, DeviceFilePath(state.folders.DeviceFolders, "TQ8808"));
        link.SetRoundWait(std::chrono::milliseconds(0));
        smart = std::make_unique<CSmartProgrammer>(state, sink, link, drivers, *set);
        smart->SetRoundWait(std::chrono::milliseconds(0));
    }
    QStringList Writer(QStringList extra = {}) const {
        return QStringList{"--chip-id", "8808", "--chip-id-addr", "F2", "--blocks", blocks.path()} + extra;
    }
    void Plug() {
        ASSERT_TRUE(link.Init());
        ASSERT_TRUE(link.Scan());
    }
    QString StoredFlags() {
        const std::optional<DecodedTempFile> plain =
            DecodeToTempFile(state.CurrentProjectPath, state.folders.ProgramFolder);
        return plain ? platform::ReadProfileString(plain->Path(), "Smart Program", "v") : QString();
    }
    QByteArray PlainProject() {
        const std::optional<DecodedTempFile> plain =
            DecodeToTempFile(state.CurrentProjectPath, state.folders.ProgramFolder);
        QFile file(plain ? plain->Path() : QString());
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    QString Text(const char* key) const { return state.language.Lookup(QLatin1String(key)); }
    // An operation as the fronts run it: its job on the runner, then its finish here.
    static bool RunToItsEnd(ChipOperation operation, CJobRunner& runner, JobJournal& journal) {
        if (!runner.Start(std::move(operation.job), journal))
            return false;
        runner.Wait();
        return operation.finish(journal.Entries().last() == "finished: ok");
    }
    bool SetWriter() {
        JobJournal journal;
        CJobRunner runner;
        return RunToItsEnd(smart->SetWriter(), runner, journal);
    }

    TempTree tree;
    QTemporaryDir sockets;
    QTemporaryDir blocks;
    std::unique_ptr<CProgramFileWriter> programFiles;
    CDriverCatalogue drivers;
    CWriterLink link{state, sink};
    std::unique_ptr<CSmartProgrammer> smart;
};
