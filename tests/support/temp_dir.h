#pragma once

#include <QDir>
#include <QString>
#include <QTemporaryDir>

namespace tesra::test {

// A scratch folder removed with everything in it when the test ends.
class TempDir {
public:
    TempDir() : m_dir(QDir::tempPath() + QStringLiteral("/tesra-XXXXXX")) {}
    [[nodiscard]] QString path() const { return m_dir.path(); }
    [[nodiscard]] QString file(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace tesra::test
