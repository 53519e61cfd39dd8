#pragma once

#include <QObject>
#include <QString>
#include <QStringList>

// Answers the QR code renderer's save dialog in place of the user: `answer` is the chosen
// path (empty: cancelled), and `replaceAnswer` answers its replace question. Published as
// "qrSaveChooser"; the renderer itself is the real one.
class FakeSaveFileChooser : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString answer MEMBER m_answer NOTIFY changed)
    Q_PROPERTY(QString lastCaption MEMBER m_lastCaption NOTIFY changed)
    Q_PROPERTY(QString lastProposed MEMBER m_lastProposed NOTIFY changed)
    Q_PROPERTY(QString lastFilter MEMBER m_lastFilter NOTIFY changed)
    Q_PROPERTY(int calls MEMBER m_calls NOTIFY changed)
    // The replace question: how it is answered, and what the last one said.
    Q_PROPERTY(bool replaceAnswer MEMBER m_replaceAnswer NOTIFY changed)
    Q_PROPERTY(QStringList lastQuestion MEMBER m_lastQuestion NOTIFY changed)
    Q_PROPERTY(int questions MEMBER m_questions NOTIFY changed)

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

    // The question as title, text, replace button and cancel button.
    bool confirmReplace(const QStringList &question)
    {
        m_lastQuestion = question;
        ++m_questions;
        emit changed();
        return m_replaceAnswer;
    }

signals:
    void changed();

private:
    QString m_answer;
    QString m_lastCaption;
    QString m_lastProposed;
    QString m_lastFilter;
    int m_calls = 0;
    bool m_replaceAnswer = false;
    QStringList m_lastQuestion;
    int m_questions = 0;
};
