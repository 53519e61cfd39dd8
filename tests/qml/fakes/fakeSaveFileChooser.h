#pragma once

#include <QObject>
#include <QString>

// Answers the QR code renderer's save dialog in place of the user: `answer` is the chosen
// path (empty: cancelled). Published as "qrSaveChooser"; the renderer itself is the real one.
class FakeSaveFileChooser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString answer MEMBER m_answer NOTIFY changed)
    Q_PROPERTY(QString lastCaption MEMBER m_lastCaption NOTIFY changed)
    Q_PROPERTY(QString lastProposed MEMBER m_lastProposed NOTIFY changed)
    Q_PROPERTY(QString lastFilter MEMBER m_lastFilter NOTIFY changed)
    Q_PROPERTY(int calls MEMBER m_calls NOTIFY changed)

public:
    using QObject::QObject;

    QString choose(const QString &caption, const QString &proposed, const QString &filter)
    {
        m_lastCaption = caption;
        m_lastProposed = proposed;
        m_lastFilter = filter;
        ++m_calls;
        emit changed();
        return m_answer;
    }

signals:
    void changed();

private:
    QString m_answer;
    QString m_lastCaption;
    QString m_lastProposed;
    QString m_lastFilter;
    int m_calls = 0;
};
