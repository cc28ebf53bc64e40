#pragma once

#include <QDate>
#include <QList>
#include <QString>
#include <QStringList>

class Random;

// The texts a Chinese book shop's records hold: titles, authors, publishers, classification numbers,
// names, identity numbers and phone numbers, drawn from fixed tables.
namespace ShopTexts {

struct Publisher {
    QString name;
    int registrant = 0; // three-digit ISBN registrant code, unique per publisher
    QString kinds;      // the letters of the kinds of book it publishes (see BookDraw::kind)
};

// The publishers of the catalogue, in a fixed order.
const QList<Publisher>& publishers();

// One catalogue item as drawn: everything but the code.
struct BookDraw {
    QChar kind;             // L literature, C classics, T computing, S school, H history, F business,
                            // K children, P philosophy, R living, Y languages, A arts, M magazines, D discs,
                            // O other goods
    QString title;          // at most 50 characters
    QString author;         // at most 20 characters
    QString classification; // 中图分类号
    QString medium;         // 图书, 期刊, CD or 其它
    int publisher = 0;      // index into publishers()
    qint64 priceUnits = 0;  // price times 10000, with shop endings (.00, .50, .80, .90, ...)
    int quantity = 1;
    QString remark;
};

// A catalogue item, in the proportions of a small general book shop. year dates magazine issues.
BookDraw drawBook(Random& random, int year);

// A Chinese personal name of two or three characters (a few with a two-character surname).
QString personName(Random& random, bool female);
// An author as printed on a cover: mostly Chinese names, some translated ones with their country ("[美]").
QString authorName(Random& random);

// An 18-character identity document number of a person born on that day, with a valid check character and
// the sex in its 17th digit (odd for men, even for women).
QString identityNumber(Random& random, const QDate& birthday, bool female);
// An eleven-digit mobile number, or now and then a landline with its area code.
QString phoneNumber(Random& random);

} // namespace ShopTexts
