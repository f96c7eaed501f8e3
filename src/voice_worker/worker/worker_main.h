#pragma once

#include <QStringList>

namespace tesra::voice {

// The worker's command line:
//   --models DIR                       required: the model folder
//   --transcribe-file PATH [PATH ...]  transcribe audio files and exit; no serve loop
// and, in the test build that plays audio files instead of recording (`withAudioFiles`):
//   --audio FILE                       an audio file standing in for a microphone (repeatable)
//   --audio-speed X                    playback speed, times real time (default 1; 0 plays at once)
struct CommandLine {
    QString models;
    QStringList transcribeFiles;
    QStringList audioFiles;
    double audioSpeed = 1.0;
};

// The program: parses the arguments (after the program name), reads the manifest from the resource root
// and serves or transcribes. Returns the exit status: 2 for a command-line error, non-zero for a missing
// or malformed manifest (before any output) and for a failed transcription of files, 0 otherwise.
int workerMain(const QStringList& arguments, const QString& resourceRoot, bool withAudioFiles);

} // namespace tesra::voice
