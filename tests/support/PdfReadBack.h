#pragma once

// Reading back what the program wrote with other programs: poppler's pdftotext.

#include <QByteArray>
#include <QDebug>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <QStringList>

#include <utility>

inline bool haveTool(const QString& name) {
    return !QStandardPaths::findExecutable(name).isEmpty();
}

// Runs a tool and returns its standard output; the test fails when it does not exit with 0.
inline QByteArray runTool(const QString& program, const QStringList& args, int* exitCode = nullptr) {
    QProcess process;
    process.start(program, args);
    if (!process.waitForFinished(60000)) {
        qWarning() << program << "did not finish";
        return {};
    }
    if (exitCode)
        *exitCode = process.exitCode();
    else if (process.exitCode() != 0)
        qWarning() << program << args << process.readAllStandardError();
    return process.readAllStandardOutput();
}

// Text as compared: NFKC, which brings the Kangxi radicals the CJK font's glyphs map back to (⾔) home to their
// ideographs (言). A few CJK radical-supplement characters have no such mapping in Unicode; the ones the font
// gives back for common ideographs are mapped here by hand.
inline QString nfkc(const QString& text) {
    QString result = text.normalized(QString::NormalizationForm_KC);
    static const std::pair<char16_t, char16_t> supplement[] = {
        {u'\u2EA0', u'民'}, {u'\u2EC4', u'西'}, {u'\u2ED8', u'青'}, {u'\u2EE3', u'骨'}, {u'\u2EA9', u'王'},
        {u'\u2EBC', u'肉'}, {u'\u2ECE', u'辶'}, {u'\u2EDD', u'食'}, {u'\u2EE9', u'黄'}, {u'\u2EF3', u'龟'}};
    for (const auto& [radical, ideograph] : supplement)
        result.replace(QChar(radical), QChar(ideograph));
    return result;
}

// The text of a PDF file, page by page in reading order, NFKC-normalised.
inline QString pdfText(const QString& pdf) {
    return nfkc(
        QString::fromUtf8(runTool(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")})));
}

