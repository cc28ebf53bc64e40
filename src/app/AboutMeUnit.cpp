/*
 * Builds the fixed-size "关于我们" child form from wrapped, mouse-selectable labels, all made by one
 * helper and each given an object name. From top to bottom it stacks a large bold product title, a
 * version line taken from MainStr.AppVersion, a boxed usage notice, the data folder path and a
 * boxed contact note in one vertical layout. The constructor computes the form's size once, from
 * that layout, at its end.
 */
#include "app/AboutMeUnit.h"

#include "core/AppInfo.h"

#include <QDir>
#include <QFont>
#include <QFrame>
#include <QGroupBox>
#include <QLabel>
#include <QVBoxLayout>

// A QPointer clears itself when the form it points to is destroyed, so it never dangles.
QPointer<TAboutMeForm> AboutMeForm;

namespace {

QLabel* makeLabel(const QString& name, const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    // Word wrap gives the layout a height-for-width, which the size computed at the end of the
    // constructor relies on.
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return label;
}

} // namespace

TAboutMeForm::TAboutMeForm() {
    setObjectName(QStringLiteral("AboutMeForm"));
    setWindowTitle(QStringLiteral("关于我们"));

    ProductLabel = makeLabel(QStringLiteral("ProductLabel"), QStringLiteral("Vellumry"), this);
    QFont big = ProductLabel->font();
    // The title keeps the label's inherited font family and takes twice its point size, so it
    // scales with the platform's default font.
    big.setPointSizeF(big.pointSizeF() * 2.0);
    big.setBold(true);
    ProductLabel->setFont(big);
    ProductLabel->setAlignment(Qt::AlignCenter);

    VersionLabel = makeLabel(QStringLiteral("VersionLabel"),
                             QStringLiteral("书店图书销售与租借管理  版本%1").arg(MainStr.AppVersion), this);
    VersionLabel->setAlignment(Qt::AlignCenter);

    auto* noticeBox = new QGroupBox(QStringLiteral("使用说明"), this);
    NoticeLabel = makeLabel(QStringLiteral("NoticeLabel"),
                            QStringLiteral("1. 登陆后即可通过菜单管理图书资料、人员资料、零售单和租借单。\n"
                                           "2. 离开柜台时请使用“系统设置 - 锁屏界面”，重新登陆后可继续工作。\n"
                                           "3. 书店名称、零售折扣、单据编号长度和最大续借次数在“全局设置”中修改。\n"
                                           "4. 每次关闭系统时都会自动备份数据库，请勿随意删除数据库文件夹。"),
                            noticeBox);
    auto* noticeLayout = new QVBoxLayout(noticeBox);
    noticeLayout->addWidget(NoticeLabel);

    // Where the database, its backup and the settings are, for the shop's own copies.
    DataFolderLabel = makeLabel(QStringLiteral("DataFolderLabel"),
                                QStringLiteral("数据文件夹：") + QDir::toNativeSeparators(MainStr.AppPath), this);

    auto* contactBox = new QGroupBox(QStringLiteral("联系方式"), this);
    ContactLabel =
        makeLabel(QStringLiteral("ContactLabel"),
                  QStringLiteral("如需技术支持或遇到数据问题，请联系您的系统管理员或软件供应商。"), contactBox);
    auto* contactLayout = new QVBoxLayout(contactBox);
    contactLayout->addWidget(ContactLabel);

    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ProductLabel);
    layout->addWidget(VersionLabel);
    layout->addSpacing(6);
    layout->addWidget(noticeBox);
    layout->addWidget(DataFolderLabel);
    layout->addWidget(contactBox);
    // The width is fixed first so the wrapped labels can report the height they need at 460
    // pixels; the size hint's height is used only when the layout has no height-for-width.
    const int width = 460;
    const int height = layout->hasHeightForWidth() ? layout->heightForWidth(width) : layout->sizeHint().height();
    setFixedSize(width, height);
}
