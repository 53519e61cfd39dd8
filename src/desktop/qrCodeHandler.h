#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QString>
#include <QVariantMap>

#include <functional>

// Renders a text as a QR code picture for the QML (a PNG data URL) and saves it as a
// PNG file chosen by the user. One process-wide object, reached through instance().
class QrCodeHandler : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ text WRITE setText NOTIFY textChanged)
    Q_PROPERTY(QString imageDataUrl READ imageDataUrl NOTIFY imageChanged)

public:
    // Asks the user for a file name: caption, proposed path, filter; empty when cancelled.
    using SaveFileChooser = std::function<QString(const QString &, const QString &, const QString &)>;
    // The question asked before a name that is taken is replaced, in the user's language.
    struct ReplaceQuestion
    {
        QString title;
        QString text; // names the file
        QString replace;
        QString cancel;
    };
    // Asks whether to replace what is at the path; true to replace.
    using ReplaceConfirmer = std::function<bool(const QString &path, const ReplaceQuestion &question)>;

    explicit QrCodeHandler(QObject *parent = nullptr);
    ~QrCodeHandler() override;

    static QrCodeHandler &instance();

    QString text() const { return m_text; }
    QString imageDataUrl() const { return m_imageDataUrl; }
    QImage image() const { return m_image; }

    // Replaces the native save dialog (tests); an empty function restores it.
    void setSaveFileChooser(SaveFileChooser chooser);
    // Replaces the question asked before a taken name is replaced (tests); an empty function
    // restores it.
    void setReplaceConfirmer(ReplaceConfirmer confirmer);

    // The texts of the save dialog and its replace question in the user's language, from the
    // QML text tables: "title", "replaceQuestion" (with %1 for the file's name), "replace",
    // "cancel". A text not given stays as it was.
    Q_INVOKABLE void setTexts(const QVariantMap &texts);

public slots:
    void setText(const QString &text);
    bool saveQrCode();

signals:
    void textChanged();
    void imageChanged();
    void qrCodeSaved(const QString &location);
    void operationFailed(const QString &error);

private:
    static QImage renderImage(const QString &text);
    QByteArray pngBytes() const;
    static QString defaultFileName();

    QString m_text;
    QString m_imageDataUrl;
    QImage m_image;
    SaveFileChooser m_chooseSaveFile;
    ReplaceConfirmer m_confirmReplace;
    QString m_title;
    ReplaceQuestion m_replaceQuestion;
};
