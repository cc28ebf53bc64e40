#pragma once

#include "core/Database.h"
#include "core/QueryModel.h"

#include <QApplication>
#include <QList>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QVariantList>

#include <functional>

// Every row of a query, each row's columns in order.
inline QList<QVariantList> rowsOf(Database& db, const QString& sql, const QVariantList& values = {}) {
    Statement query = db.prepare(sql);
    query.bindAll(values);
    QList<QVariantList> rows;
    while (query.next()) {
        QVariantList row;
        for (int i = 0; i < query.columnCount(); ++i)
            row << query.value(i);
        rows << row;
    }
    return rows;
}

// One column of a grid's query as shown, in grid order.
inline QStringList shownColumn(const QueryModel* model, const QString& column) {
    QStringList texts;
    for (int row = 0; row < model->totalRows(); ++row)
        texts << model->text(row, column);
    return texts;
}

// Types the text into the widget one character at a time, as key presses that carry any character
// (QTest::keyClicks takes Latin-1 only).
inline void typeText(QWidget* widget, const QString& text) {
    for (const QChar c : text)
        QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
}

// The control of the form with that objectName; the test stops when there is none.
template <class T> T* named(QObject* form, const char* name) {
    T* control = form ? form->findChild<T*>(QString::fromLatin1(name)) : nullptr;
    if (!control)
        qFatal("no %s named %s", T::staticMetaObject.className(), name);
    return control;
}

// Runs the action on the first visible top-level window of that class once it shows (a modal dialog, which
// the test cannot reach while its exec() runs).
template <class T> void whenShown(std::function<void(T*)> action) {
    auto* timer = new QTimer(qApp);
    timer->setInterval(50);
    QObject::connect(timer, &QTimer::timeout, [timer, action] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            if (auto* dialog = qobject_cast<T*>(w); dialog && dialog->isVisible()) {
                timer->stop();
                timer->deleteLater();
                action(dialog);
                return;
            }
        }
    });
    timer->start();
}
