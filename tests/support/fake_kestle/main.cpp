// A stand-in for the kestle program that speaks its wire: command lines, JSON lines on standard input and
// output. Tests steer it through $FAKE_KESTLE_DIR/script.json and read what it was given from
// $FAKE_KESTLE_DIR/log.jsonl (one {"pid","argv"} line per start and one {"pid","stdin"} line per input).
//
// Script keys (all optional): "classify", "serve" and "embed" pick how the one-shot classification, the
// classify server and the embed server answer: "ok", "error", "garbage", "badtype", "non_utf8", "noise",
// "exit", "fail", "hang", "slow_once", "stray", "novector", "infinite". "models_status" {"exit", "output"},
// "models_path", "prune_output", "tag_vectors_output", "tags_bound_output" replace the answers of those
// commands; "embed_model" names the embedding model; "extracted_text" is added to every classification;
// "command_delay_ms" makes every one-shot command (models, tags, one-shot classify) wait that long first.

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>

#include <cstdio>
#include <iostream>
#include <string>

namespace {

QString g_dir;
QJsonObject g_script;

void logEntry(const QString& key, const QJsonValue& value) {
    if (g_dir.isEmpty()) return;
    QFile log(g_dir + QStringLiteral("/log.jsonl"));
    if (!log.open(QIODevice::Append)) return;
    QJsonObject entry{{QStringLiteral("pid"), qint64(QCoreApplication::applicationPid())}, {key, value}};
    log.write(QJsonDocument(entry).toJson(QJsonDocument::Compact) + '\n');
}

void put(const QByteArray& bytes) {
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

QByteArray compact(const QJsonObject& object) { return QJsonDocument(object).toJson(QJsonDocument::Compact); }

QString mode(const char* key) { return g_script.value(QLatin1String(key)).toString(QStringLiteral("ok")); }

// True for the first caller across all fake processes of this test.
bool firstTime(const QString& marker) {
    QFile file(g_dir + u'/' + marker);
    if (file.exists()) return false;
    (void)file.open(QIODevice::WriteOnly);
    return true;
}

QJsonObject classification(const QStringList& args, const QJsonObject& request, const QString& via) {
    QJsonObject answer{
        {QStringLiteral("tesra_tags"), QJsonArray{QStringLiteral("fake"), via}},
        {QStringLiteral("label_tags"), QJsonArray{QStringLiteral("Label")}},
        {QStringLiteral("preview"),
         request.value(QStringLiteral("text")).toString(request.value(QStringLiteral("path")).toString())},
        {QStringLiteral("category"), QJsonObject{{QStringLiteral("primary"), QStringLiteral("note")},
                                                 {QStringLiteral("confidence"), 0.9},
                                                 {QStringLiteral("needs_review"), false}}},
        {QStringLiteral("labels"), QJsonArray{}}};
    if (args.contains(QStringLiteral("--label")) || request.value(QStringLiteral("label")).toBool()) {
        answer.insert(QStringLiteral("caption"), QStringLiteral("a caption"));
    }
    // A document's text, as the real program reads it from office files and PDFs.
    if (g_script.contains(QStringLiteral("extracted_text"))) {
        answer.insert(QStringLiteral("extracted_text"), g_script.value(QStringLiteral("extracted_text")));
    }
    if (args.contains(QStringLiteral("--vectors"))) {
        answer.insert(QStringLiteral("embeddings"),
                      QJsonObject{{QStringLiteral("text"),
                                   QJsonObject{{QStringLiteral("vector"), QJsonArray{0.25, 0.5}},
                                               {QStringLiteral("chunks"), QJsonArray{QJsonArray{1.0, 2.0}}},
                                               {QStringLiteral("model"), QStringLiteral("fake-embed")}}}});
    }
    return answer;
}

// The bytes a reply in `how` consists of, line break included; empty for no reply.
QByteArray reply(const QString& how, const QJsonObject& answer) {
    if (how == QLatin1String("error"))
        return R"({"error":"model failed"})"
               "\n";
    if (how == QLatin1String("garbage")) return "{this is not json\n";
    if (how == QLatin1String("badtype"))
        return R"({"tesra_tags":"not a list"})"
               "\n";
    if (how == QLatin1String("non_utf8")) return "{\"preview\":\"\xff\xfe\"}\n";
    if (how == QLatin1String("noise")) return "loading models\n  warming up\n" + compact(answer) + '\n';
    if (how == QLatin1String("stray")) return compact(answer) + "\n{\"tesra_tags\":[\"stray\"]}\n";
    // A number beyond the double range, which a JSON reader takes for an infinity.
    if (how == QLatin1String("infinite"))
        return R"({"vector":[1e999,0.5],"model":"fake-embed"})"
               "\n";
    return compact(answer) + '\n';
}

int oneShotClassify(const QStringList& args) {
    QJsonObject request;
    if (args.contains(QStringLiteral("--stdin"))) {
        std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
        const QString text = QString::fromStdString(all);
        logEntry(QStringLiteral("stdin"), text);
        request.insert(QStringLiteral("text"), text);
    } else {
        request.insert(QStringLiteral("path"), args.last());
    }
    const QString how = mode("classify");
    if (how == QLatin1String("fail")) return 3;
    put(reply(how, classification(args, request, QStringLiteral("oneshot"))));
    return 0;
}

// Answers one request line; false to end the server.
bool serveOne(const QString& how, const QByteArray& line, const QStringList& args, int index, bool embed) {
    if (how == QLatin1String("exit")) return false;
    if (how == QLatin1String("hang")) {
        QThread::sleep(3600);
        return false;
    }
    if (how == QLatin1String("slow_once") &&
        firstTime(embed ? QStringLiteral("embed-slow") : QStringLiteral("serve-slow"))) {
        QThread::msleep(1500);
    }
    if (embed) {
        const QString query = QString::fromUtf8(line);
        QJsonObject answer{{QStringLiteral("model"),
                            g_script.value(QStringLiteral("embed_model")).toString(QStringLiteral("fake-embed"))}};
        if (how != QLatin1String("novector")) {
            answer.insert(QStringLiteral("vector"), QJsonArray{double(query.size()), double(index)});
        }
        put(reply(how, answer));
        return true;
    }
    const QJsonObject request = QJsonDocument::fromJson(line).object();
    put(reply(how, classification(args, request, QStringLiteral("serve"))));
    return true;
}

int serve(const QStringList& args, bool embed) {
    const QString how = mode(embed ? "embed" : "serve");
    std::string line;
    for (int index = 1; std::getline(std::cin, line); ++index) {
        const QByteArray bytes = QByteArray::fromStdString(line);
        logEntry(QStringLiteral("stdin"), QString::fromUtf8(bytes));
        if (!serveOne(how, bytes, args, index, embed)) return 0;
    }
    return 0;
}

QByteArray scripted(const char* key, const QByteArray& fallback) {
    const QJsonValue value = g_script.value(QLatin1String(key));
    return value.isString() ? value.toString().toUtf8() : fallback;
}

int models(const QStringList& args) {
    const QString what = args.value(1);
    if (what == QLatin1String("status")) {
        const QJsonObject status = g_script.value(QStringLiteral("models_status")).toObject();
        put(status.value(QStringLiteral("output"))
                .toString(QStringLiteral("classifier (core) present 12 MB\n"
                                         "captioner (labeling) present 400 MB\n"))
                .toUtf8());
        return status.value(QStringLiteral("exit")).toInt(0);
    }
    if (what == QLatin1String("path")) {
        put(scripted("models_path", "") + '\n');
        return 0;
    }
    if (what == QLatin1String("prune")) {
        put(scripted("prune_output", R"({"freed_bytes":0})"));
        return 0;
    }
    return g_script.value(QStringLiteral("download_exit")).toInt(0);
}

int tags(const QStringList& args) {
    if (args.value(1) == QLatin1String("vectors")) {
        put(scripted("tag_vectors_output",
                     R"({"model_version":"fake-embed","dim":2,"tags":[{"tag":"code","vec":[1,0]}]})") +
            '\n');
        return 0;
    }
    std::string all((std::istreambuf_iterator<char>(std::cin)), std::istreambuf_iterator<char>());
    logEntry(QStringLiteral("stdin"), QString::fromStdString(all));
    put(scripted("tags_bound_output", R"({"mapping":{"Label":"label"},"added":[]})") + '\n');
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    g_dir = qEnvironmentVariable("FAKE_KESTLE_DIR");
    if (!g_dir.isEmpty()) {
        QFile script(g_dir + QStringLiteral("/script.json"));
        if (script.open(QIODevice::ReadOnly)) g_script = QJsonDocument::fromJson(script.readAll()).object();
    }
    const QStringList args = app.arguments().mid(1);
    logEntry(QStringLiteral("argv"), QJsonArray::fromStringList(args));

    // "--speed <word>" may come before the command word.
    const QStringList command = args.value(0) == QLatin1String("--speed") ? args.mid(2) : args;
    const QString word = command.value(0);
    const bool oneShot = word == QLatin1String("models") || word == QLatin1String("tags") ||
                         (word == QLatin1String("classify") && !command.contains(QStringLiteral("--serve")));
    if (oneShot) QThread::msleep(g_script.value(QStringLiteral("command_delay_ms")).toInt(0));
    if (word == QLatin1String("embed")) return serve(args, true);
    if (word == QLatin1String("classify")) {
        return command.contains(QStringLiteral("--serve")) ? serve(args, false) : oneShotClassify(args);
    }
    if (word == QLatin1String("models")) return models(command);
    if (word == QLatin1String("tags")) return tags(command);
    std::fputs("unknown command\n", stderr);
    return 2;
}
