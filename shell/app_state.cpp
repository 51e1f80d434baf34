#include "shell/app_state.h"

#include "shell/message_sink.h"

void SetUpFolders(AppState& state, const QString& programFilePath, MessageSink& sink) {
    state.folders = ComputeFolders(programFilePath);
    QString failure;
    const bool placed = PlaceUserData(state.folders, failure);
    state.language.LoadLanguage(state.folders);
    // Without folders of their own a user can still look and program; saves
    // say where they failed.
    if (!placed)
        sink.Show({QStringLiteral("S_UserFolderFailed"), {failure}});
}
