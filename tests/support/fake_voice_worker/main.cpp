// A stand-in for the voice worker that plays a script and records what it is sent, so the app's supervision
// can be tested against a real child process with exact, repeatable output.
//
// FAKE_VOICE_SCRIPT names the script, one step a line:
//   > TEXT     write TEXT and a line feed; "$ID" in TEXT is the "id" of the last operation received
//   < OP       read operations until one with "op" equal to OP
//   flood N    write N bytes of "x" without a line feed
//   exit N     end with status N
// After the last step it reads operations until a shutdown or the end of its input, then ends with 0.
// FAKE_VOICE_RECORD names the file every received line is appended to.
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString lastId;
QFile record;

// One operation line from the app; false at the end of the input.
bool readOperation(QString& op) {
    std::string line;
    if (!std::getline(std::cin, line)) return false;
    record.write(QByteArray::fromStdString(line) + '\n');
    record.flush();
    const QJsonObject object = QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
    op = object.value(QStringLiteral("op")).toString();
    if (object.value(QStringLiteral("id")).isString()) lastId = object.value(QStringLiteral("id")).toString();
    return true;
}

void writeRaw(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

} // namespace

int main() {
    record.setFileName(qEnvironmentVariable("FAKE_VOICE_RECORD"));
    if (!record.open(QIODevice::Append)) return 3;
    QFile script(qEnvironmentVariable("FAKE_VOICE_SCRIPT"));
    if (!script.open(QIODevice::ReadOnly)) return 3;
    const QStringList steps = QString::fromUtf8(script.readAll()).split(u'\n', Qt::SkipEmptyParts);
    for (const QString& step : steps) {
        if (step.startsWith(u"> ")) {
            QString text = step.mid(2);
            text.replace(QStringLiteral("$ID"), lastId);
            writeRaw(text.toUtf8() + '\n');
        } else if (step.startsWith(u"< ")) {
            QString op;
            do {
                if (!readOperation(op)) return 0;
            } while (op != step.mid(2));
        } else if (step.startsWith(u"flood ")) {
            qint64 left = step.mid(6).toLongLong();
            const QByteArray chunk(65536, 'x');
            while (left > 0) {
                writeRaw(chunk.left(int(std::min<qint64>(left, chunk.size()))));
                left -= chunk.size();
            }
        } else if (step.startsWith(u"exit ")) {
            return step.mid(5).toInt();
        }
    }
    QString op;
    while (readOperation(op))
        if (op == u"shutdown") return 0;
    return 0;
}
