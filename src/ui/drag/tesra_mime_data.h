#pragma once

#include "models/tesra.h"

#include <QCoroTask>
#include <QMimeData>
#include <QPointer>

#include <optional>

namespace tesra::repo {
class TesraRepo;
}

namespace tesra::ui {

// What a row offers a drop target: text items their full text, photos the written image file and PNG bytes,
// files the written file. Drop targets ask for data synchronously, so the text, the file write and the bytes
// all start with the drag; a format whose data is not there (still coming, or the blob is missing) gives no
// data, and the target skips it.
class TesraMimeData final : public QMimeData {
    Q_OBJECT
public:
    static constexpr auto kText = "text/plain";
    static constexpr auto kUris = "text/uri-list";
    static constexpr auto kPng = "image/png";

    TesraMimeData(models::Tesra item, repo::TesraRepo& repo);
    ~TesraMimeData() override;

    [[nodiscard]] const QString& uid() const { return m_item.uid; }
    // The blob's file name, for items that have a blob.
    [[nodiscard]] std::optional<QString> suggestedName() const;
    // Everything started with the drag has finished.
    [[nodiscard]] bool isSettled() const { return m_pending == 0; }

    [[nodiscard]] QStringList formats() const override;
    [[nodiscard]] bool hasFormat(const QString& mimeType) const override;

signals:
    void settled();

protected:
    [[nodiscard]] QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    static QCoro::Task<void> produceText(QPointer<TesraMimeData> self, QPointer<repo::TesraRepo> repo,
                                         models::Tesra item);
    static QCoro::Task<void> produceFile(QPointer<TesraMimeData> self, QPointer<repo::TesraRepo> repo,
                                         models::Tesra item);
    void done();

    models::Tesra m_item;
    int m_pending = 0;
    std::optional<QString> m_text;
    std::optional<QString> m_path;
    std::optional<QByteArray> m_png;
};

} // namespace tesra::ui
