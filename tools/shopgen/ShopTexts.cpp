/*
 * Generates the Chinese texts and values for a generated shop: person, author and given names,
 * book titles, publishers, prices, identity numbers and phone numbers. drawBook is the centre: it
 * picks a kind from the weighted Kinds table, lets a title maker for that kind fill title and
 * classification, then adds a fallback author, a publisher, a price, a quantity and sometimes a
 * remark. Every draw comes from the caller's Random, so the same sequence of calls on the same
 * Random gives the same texts. Word lists are function-local statics split on first use, and
 * publishers() and the per-kind publisher index are also built only once.
 */
#include "shopgen/ShopTexts.h"

#include "shopgen/Random.h"
#include "shopgen/ShopCodes.h"

#include <QHash>

#include <array>
#include <cmath>

namespace ShopTexts {

namespace {

// Splits on single spaces and drops empty pieces, so the line breaks between concatenated
// literals, such as a trailing or doubled space, cannot yield empty words.
QStringList words(const char* text) {
    return QString::fromUtf8(text).split(u' ', Qt::SkipEmptyParts);
}

// The words of a fixed text, split once and kept.
const QStringList& table(const char* text) {
    // The cache is keyed by the literal's address, not its text. Each call site passes its own
    // literal, so each list is split on its first use and reused after that.
    static QHash<const char*, QStringList> cache;
    auto it = cache.find(text);
    if (it == cache.end())
        it = cache.insert(text, words(text));
    return *it;
}

// The list must not be empty; the index comes from random.below(size).
const QString& pick(Random& random, const QStringList& list) {
    return list.at(random.below(int(list.size())));
}

// An index that favours the front of a list (the common surnames, the big publishers).
int frontWeighted(Random& random, int size) {
    // Squaring the uniform draw pushes indexes towards the front. With size 100, u = 0.5 gives 25
    // and u = 0.9 gives 81, so half of all draws land in the first quarter. qMin keeps the result
    // at size − 1 or below.
    const double u = random.unit();
    return qMin(size - 1, int(u * u * size));
}

// "[country]name" and "name" entries of a table split at the "|".
struct Work {
    QString title;
    QString author;
};
// Each space-separated entry is "title|author". An entry without "|" gets an empty author from
// parts.value(1).
QList<Work> works(const char* text) {
    QList<Work> list;
    for (const QString& entry : words(text)) {
        const QStringList parts = entry.split(u'|');
        list.append({parts.at(0), parts.value(1)});
    }
    return list;
}

const QStringList& surnames() {
    static const QStringList list = words("王 李 张 刘 陈 杨 黄 赵 吴 周 徐 孙 马 朱 胡 郭 何 高 林 罗 郑 梁 谢 宋 唐 "
                                          "许 韩 冯 邓 曹 彭 曾 肖 田 董 袁 潘 "
                                          "于 蒋 蔡 余 杜 叶 程 苏 魏 吕 丁 任 沈 姚 卢 姜 崔 钟 谭 陆 汪 范 金 石 廖 "
                                          "贾 夏 韦 付 方 白 邹 孟 熊 秦 邱 江 尹 "
                                          "薛 闫 段 雷 侯 龙 史 陶 黎 贺 顾 毛 郝 龚 邵 万 钱 严 覃 武 戴 莫 孔 向 汤");
    return list;
}

// One character is always drawn, and a second one from the same list 70% of the time, so names are
// one or two characters long.
QString givenName(Random& random, bool female) {
    static const QStringList male =
        words("伟 强 磊 军 勇 杰 涛 明 超 刚 平 辉 鹏 华 飞 鑫 波 斌 宇 浩 凯 健 俊 帆 帅 旭 "
              "宁 龙 林 洋 阳 博 文 峰 建 志 国 东 海 云 天 晨 子 睿 轩 然 泽 宏 毅 诚 昊 嘉 铭");
    static const QStringList woman =
        words("芳 娜 敏 静 丽 艳 娟 霞 秀 玲 燕 婷 雪 琳 晶 颖 倩 洁 慧 瑶 怡 佳 欣 悦 璐 萍 "
              "红 梅 兰 月 梦 琪 涵 诗 雨 思 婉 蕾 薇 妍 晓 心 安 清 春 秋");
    const QStringList& chars = female ? woman : male;
    QString name = pick(random, chars);
    if (random.chance(0.7))
        name += pick(random, chars);
    return name;
}

QString translatedName(Random& random) {
    static const QStringList countries = words("美 英 法 德 日 俄 意 加 澳 西 瑞典 以色列");
    static const QStringList japaneseFamily = words("村上 东野 渡边 山田 佐藤 铃木 高桥 中村 小林 宫崎 伊坂 川端");
    static const QStringList japaneseGiven = words("春树 圭吾 淳一 太郎 健二 由美 直子 幸太郎 康成 美雪 隆 真理子");
    static const QStringList given =
        words("约翰 玛丽 彼得 安娜 詹姆斯 大卫 迈克尔 伊丽莎白 托马斯 乔治 罗伯特 莎拉 保罗 "
              "艾米丽 卡尔 汉斯 让 皮埃尔 伊万 安德烈 弗朗西斯 凯瑟琳");
    static const QStringList family =
        words("史密斯 琼斯 布朗 威尔逊 泰勒 戴维斯 米勒 怀特 格林 哈里斯 克拉克 施密特 穆勒 "
              "杜邦 马丁 彼得罗夫 伊万诺夫 罗西 加西亚 安德森 汤普森");
    const QString& country = pick(random, countries);
    // Japanese names are family name plus given name with no separator, as in "[日]东野圭吾". Other
    // countries give "[美]约翰·史密斯" style names, joined by "·".
    if (country == u"日")
        return QStringLiteral("[日]") + pick(random, japaneseFamily) + pick(random, japaneseGiven);
    return u'[' + country + u']' + pick(random, given) + u'·' + pick(random, family);
}

struct KindInfo {
    char16_t kind;
    int weight;  // share of the catalogue, in per cent
    int lowYuan; // price range in whole yuan
    int highYuan;
};
// The weights add up to exactly 100, so each weight is the kind's per-cent share. The price range
// is whole yuan, and shopPrice adds the fen.
constexpr std::array<KindInfo, 14> Kinds = {{
    {u'L', 22, 25, 69},
    {u'C', 6, 18, 98},
    {u'T', 8, 49, 139},
    {u'S', 14, 12, 45},
    {u'H', 7, 28, 88},
    {u'F', 7, 39, 79},
    {u'K', 12, 10, 39},
    {u'P', 3, 22, 68},
    {u'R', 6, 29, 69},
    {u'Y', 6, 19, 129},
    {u'A', 3, 25, 88},
    {u'M', 4, 5, 20},
    {u'D', 1, 20, 68},
    {u'O', 1, 3, 30},
}};

QString edition(Random& random) {
    // The edition number is drawn by between(2, 6), so a first edition is never marked.
    return QStringLiteral("（第%1版）").arg(random.between(2, 6));
}

QString literatureTitle(Random& random) {
    static const QStringList nouns = words(
        "月光 星空 河流 故乡 远方 时光 往事 春天 秋风 山河 城市 村庄 岁月 灯火 少年 花园 海岸 雪夜 黄昏 黎明 草原 小镇 "
        "梦境 旅人 长街 白鸟 青衣 南方 北方 江湖 风筝 木屋 灯塔 麦田 雨季 烟火 归途 渡口 老屋 钟声 候鸟 银河 石榴 "
        "槐花");
    static const QStringList adjectives =
        words("温柔 寂静 遥远 漫长 明亮 孤独 失落 燃烧 沉默 流动 消失 平凡 美丽 隐秘 不老 最后 回不去 看不见");
    static const QStringList places =
        words("长安 江南 北平 西湖 塞北 敦煌 姑苏 岭南 燕山 巴蜀 昆仑 金陵 洛阳 苏州 湘西");
    static const QStringList endings = words("往事 纪事 手记 笔记 之歌 之夜 故事 人家 三部曲 旧梦 来信 十年");
    // Cases 0 to 6 build compound titles and the default (draw 7) gives a bare noun, so there are
    // eight title forms.
    switch (random.below(8)) {
    case 0:
        return pick(random, adjectives) + u'的' + pick(random, nouns);
    case 1:
        return pick(random, nouns) + u'与' + pick(random, nouns);
    case 2:
        return pick(random, places) + pick(random, nouns);
    case 3:
        return QStringLiteral("我的") + pick(random, nouns);
    case 4:
        return pick(random, nouns) + pick(random, endings);
    case 5:
        return QStringLiteral("在") + pick(random, nouns) + QStringLiteral("深处");
    case 6:
        return pick(random, places) + pick(random, endings);
    default:
        return pick(random, nouns);
    }
}

void classicBook(Random& random, BookDraw& book) {
    static const QList<Work> list = works(
        "红楼梦|曹雪芹 西游记|吴承恩 水浒传|施耐庵 三国演义|罗贯中 史记|司马迁 唐诗三百首|蘅塘退士 围城|钱锺书 "
        "边城|沈从文 呐喊|鲁迅 朝花夕拾|鲁迅 骆驼祥子|老舍 茶馆|老舍 家|巴金 平凡的世界|路遥 活着|余华 "
        "许三观卖血记|余华 白鹿原|陈忠实 文化苦旅|余秋雨 城南旧事|林海音 傅雷家书|傅雷 人间词话|王国维 浮生六记|沈复 "
        "呼兰河传|萧红 长恨歌|王安忆 穆斯林的葬礼|霍达 尘埃落定|阿来 三体|刘慈欣 百年孤独|[哥伦比亚]加西亚·马尔克斯 "
        "老人与海|[美]海明威 简·爱|[英]夏洛蒂·勃朗特 悲惨世界|[法]雨果 战争与和平|[俄]列夫·托尔斯泰 "
        "小王子|[法]圣埃克苏佩里 追风筝的人|[美]卡勒德·胡赛尼 挪威的森林|[日]村上春树 白夜行|[日]东野圭吾 "
        "解忧杂货店|[日]东野圭吾 1984|[英]乔治·奥威尔 了不起的盖茨比|[美]菲茨杰拉德 月亮与六便士|[英]毛姆 "
        "瓦尔登湖|[美]梭罗 人类简史|[以色列]尤瓦尔·赫拉利 飞鸟集|[印]泰戈尔 钢铁是怎样炼成的|[苏]奥斯特洛夫斯基");
    static const QStringList editions =
        words("插图本 珍藏版 典藏版 注释本 青少年版 全译本 精装 彩绘版 名家导读版 上下册");
    const Work& work = list.at(random.below(int(list.size())));
    book.title = work.title;
    if (random.chance(0.6))
        book.title += u'（' + pick(random, editions) + u'）';
    book.author = work.author;
    // Authors written with a bracketed country prefix, such as "[英]毛姆" or "[哥伦比亚]…", get I106. All
    // others get I246.5.
    book.classification = work.author.startsWith(u'[') ? QStringLiteral("I106") : QStringLiteral("I246.5");
}

QString computingTitle(Random& random) {
    static const QStringList techs =
        words("C语言 C++ Java Python JavaScript Go Rust Linux MySQL Oracle 数据结构 算法 "
              "操作系统 计算机网络 人工智能 机器学习 深度学习 Web前端 Spring 大数据 云计算 "
              "Excel Photoshop Android 区块链 编译原理 Kubernetes");
    static const QStringList forms =
        words("程序设计 从入门到精通 实战 权威指南 核心技术 编程思想 项目开发案例 零基础入门 "
              "高级编程 性能优化 源码剖析 设计与实现");
    // 20% of titles are "深入理解" plus a technology. The rest join a technology and a form, such as
    // "Python从入门到精通". An edition suffix follows 30% of the time.
    QString title = random.chance(0.2) ? QStringLiteral("深入理解") + pick(random, techs)
                                       : pick(random, techs) + pick(random, forms);
    if (random.chance(0.3))
        title += edition(random);
    return title;
}

QString schoolTitle(Random& random) {
    static const QStringList grades =
        words("一年级 二年级 三年级 四年级 五年级 六年级 七年级 八年级 九年级 高一 高二 高三");
    static const QStringList subjects = words("语文 数学 英语 物理 化学 生物 历史 地理 道德与法治");
    static const QStringList forms =
        words("同步练习 课时作业 单元测试卷 教材全解 知识清单 期末冲刺 必刷题 口算天天练 阅读训练 暑假作业 寒假作业");
    static const QStringList volumes = words("上册 下册 全一册");
    return pick(random, grades) + pick(random, subjects) + pick(random, forms) + u'（' + pick(random, volumes) + u'）';
}

QString historyTitle(Random& random) {
    static const QStringList eras = words("先秦 秦汉 魏晋 隋唐 两宋 明朝 清朝 民国 中国 世界 欧洲 日本 丝绸之路");
    static const QStringList topics = words("史话 那些事儿 简史 通史 风云 人物志 制度史 经济史 兴亡录 文化史 十讲");
    static const QStringList figures = words("苏东坡 李白 杜甫 王阳明 曾国藩 张居正 武则天 康熙 诸葛亮 李鸿章 林徽因");
    if (random.chance(0.25))
        return pick(random, figures) + u'传';
    return pick(random, eras) + pick(random, topics);
}

QString businessTitle(Random& random) {
    static const QStringList prefixes = words("图解 通俗 给年轻人的 人人都懂的 一本书读懂 漫画 极简");
    static const QStringList topics = words("经济学 金融学 心理学 管理学 投资学 理财课 营销学 领导力 博弈论 行为经济学 "
                                            "股票入门 财务报表分析 创业课 时间管理 沟通的艺术 演讲与口才");
    // 60% of titles get a prefix; otherwise the empty QString leaves the bare topic.
    return (random.chance(0.6) ? pick(random, prefixes) : QString()) + pick(random, topics);
}

QString childrenTitle(Random& random) {
    static const QStringList animals =
        words("小熊 小兔 小猪 狐狸 小狗 小猫 企鹅 大象 恐龙 小鸭 猫头鹰 蝴蝶 小老鼠 长颈鹿");
    static const QStringList stories = words("的奇妙旅行 找朋友 去上学 过生日 的故事 和月亮 的大冒险 晚安 不想睡觉 "
                                             "学数数 的新衣服 搬新家");
    static const QStringList series = words("365夜睡前故事 十万个为什么 安徒生童话 格林童话 伊索寓言 成语故事 "
                                            "中华上下五千年 昆虫记 汉字的故事 神奇校车");
    QString title = random.chance(0.35) ? pick(random, series) : pick(random, animals) + pick(random, stories);
    if (random.chance(0.25))
        title += QStringLiteral("（注音版）");
    return title;
}

QString listTitle(Random& random, const char* list, double editionChance) {
    QString title = pick(random, table(list));
    if (random.chance(editionChance))
        title += edition(random);
    return title;
}

// The title carries the year passed to drawBook and an issue number from 1 to 24. The author is
// the magazine's editorial office.
void magazine(Random& random, int year, BookDraw& book) {
    static const QStringList names = words("读者 青年文摘 意林 故事会 中国国家地理 三联生活周刊 环球科学 科幻世界 收获 "
                                           "小说月报 半月谈 少年文艺 童话世界 当代 人民文学");
    const QString& name = pick(random, names);
    book.title = QStringLiteral("%1%2年第%3期").arg(name).arg(year).arg(random.between(1, 24));
    book.author = name + QStringLiteral("编辑部");
    book.classification = QStringLiteral("Z62");
    const QString publisher = name + QStringLiteral("杂志社");
    // Each magazine name has a matching "…杂志社" entry in publishers(), so this search always sets
    // book.publisher. drawBook skips publisherFor for kind M so that this choice is kept.
    for (int i = 0; i < publishers().size(); ++i) {
        if (publishers().at(i).name == publisher)
            book.publisher = i;
    }
}

void disc(Random& random, BookDraw& book) {
    static const QStringList singers = words("邓丽君 周杰伦 王菲 李健 蔡琴 刘德华 张学友 陈奕迅 朴树 许巍");
    static const QStringList albums = words("经典金曲 精选集 演唱会实况 纯音乐 怀旧金曲 新歌加精选");
    static const QStringList lessons = words("小学英语听力 初中英语听力 新概念英语听力 普通话水平测试 古典音乐精选");
    if (random.chance(0.6)) {
        book.author = pick(random, singers);
        book.title = book.author + u'：' + pick(random, albums);
        book.classification = QStringLiteral("J642");
    } else {
        // Lesson discs have no author here, so drawBook later gives them a person or translated
        // name.
        book.title = pick(random, lessons) + QStringLiteral("（%1CD）").arg(random.between(1, 6));
        book.classification = QStringLiteral("H319.9");
    }
}

void otherGoods(Random& random, BookDraw& book) {
    static const QStringList goods = words("古风书签套装 牛皮纸笔记本 中国地图 世界地图 城市旅游地图 明信片套装 "
                                           "硬笔字帖 阅读灯 金属书立 帆布袋 藏书票 读书手账");
    book.title = pick(random, goods);
    // Only goods whose name contains "地图" get a classification. The rest keep an empty one, and
    // drawBook leaves kind O without an author.
    book.classification = book.title.contains(QStringLiteral("地图")) ? QStringLiteral("K99") : QString();
}

int publisherFor(Random& random, QChar kind) {
    // The index is built on the first call and maps each kind letter to publisher indexes in list
    // order. Because the big houses come first in publishers(), frontWeighted favours them. Every
    // kind letter in Kinds has at least one publisher, so candidates is never empty for drawBook's
    // kinds.
    static QHash<QChar, QList<int>> byKind;
    if (byKind.isEmpty()) {
        const QList<Publisher>& all = publishers();
        for (int i = 0; i < all.size(); ++i) {
            for (const QChar k : all.at(i).kinds)
                byKind[k].append(i);
        }
    }
    const QList<int>& candidates = byKind.value(kind);
    return candidates.at(frontWeighted(random, int(candidates.size())));
}

qint64 shopPrice(Random& random, int lowYuan, int highYuan) {
    // Cents[i] is drawn with weight Weights[i]. For example, ".00" and ".80" endings each take 30
    // of 100.
    static constexpr std::array<int, 7> Cents = {0, 80, 50, 90, 60, 20, 30};
    static constexpr std::array<int, 7> Weights = {30, 30, 15, 10, 5, 5, 5};
    const int yuan = random.between(lowYuan, highYuan);
    // The result is in units of 1/10000 yuan. For example, 35 yuan with 80 fen gives (3500 + 80) ×
    // 100 = 358000.
    return (qint64(yuan) * 100 + Cents[weightedPick(random, Weights)]) * 100;
}

} // namespace

const QList<Publisher>& publishers() {
    // Name and the kinds of book it publishes; the big houses of each kind come first.
    static const QList<Publisher> list = [] {
        const QStringList entries = words(
            "人民文学出版社|LC 作家出版社|L 中华书局|CHP 商务印书馆|YPH 生活·读书·新知三联书店|HPF 上海译文出版社|LC "
            "译林出版社|LC 人民出版社|HP 北京大学出版社|PFHY 清华大学出版社|T 高等教育出版社|SY 人民教育出版社|S "
            "机械工业出版社|TF 电子工业出版社|T 人民邮电出版社|TA 科学出版社|TR 中信出版社|FH 长江文艺出版社|L "
            "湖南文艺出版社|LK 浙江文艺出版社|L 江苏凤凰文艺出版社|L 南海出版公司|L 上海人民出版社|HP "
            "广西师范大学出版社|HPL "
            "北京联合出版公司|LFR 天津人民出版社|HF 新星出版社|L 中国青年出版社|LK 少年儿童出版社|K 接力出版社|K "
            "二十一世纪出版社|K 中国少年儿童出版社|K 浙江少年儿童出版社|K 外语教学与研究出版社|Y 上海外语教育出版社|Y "
            "中国人民大学出版社|FP 复旦大学出版社|FH 华东师范大学出版社|S 北京师范大学出版社|S 中国社会科学出版社|HP "
            "社会科学文献出版社|H 法律出版社|F 化学工业出版社|RT 中国轻工业出版社|R 人民卫生出版社|R "
            "中国中医药出版社|R "
            "湖南科学技术出版社|RT 上海古籍出版社|CH 岳麓书社|CH 凤凰出版社|C 浙江人民出版社|HF 四川人民出版社|H "
            "重庆出版社|L 云南人民出版社|H 山东画报出版社|AR 人民美术出版社|A 上海人民美术出版社|A 人民音乐出版社|A "
            "中国摄影出版社|A 中国财政经济出版社|F 中国金融出版社|F 立信会计出版社|F 中国铁道出版社|T "
            "中国水利水电出版社|T "
            "北京理工大学出版社|TS 西安电子科技大学出版社|T 华中科技大学出版社|T 浙江大学出版社|SF 南京大学出版社|HP "
            "开明出版社|S 延边教育出版社|S 辽宁教育出版社|S 江苏人民出版社|H 百花洲文艺出版社|L 花城出版社|L "
            "上海文艺出版社|L 北京十月文艺出版社|L 漓江出版社|L 海豚出版社|K 现代出版社|F 东方出版社|P "
            "读者杂志社|M 青年文摘杂志社|M 意林杂志社|M 故事会杂志社|M 中国国家地理杂志社|M 三联生活周刊杂志社|M "
            "环球科学杂志社|M 科幻世界杂志社|M 收获杂志社|M 小说月报杂志社|M 半月谈杂志社|M 少年文艺杂志社|M "
            "童话世界杂志社|M 当代杂志社|M 人民文学杂志社|M "
            "中国唱片总公司|D 广东音像出版社|D 中国音像出版社|D 中国地图出版社|O 星球地图出版社|O 荣宝斋出版社|O");
        QList<Publisher> result;
        // Each entry gets the next number of a sequence that starts at 100 and rises by 7: 100,
        // 107, 114 and so on. A publisher's number therefore depends on its position in the text,
        // and reordering entries renumbers them.
        int registrant = 100;
        for (const QString& entry : entries) {
            const QStringList parts = entry.split(u'|');
            // parts.at(1) requires every entry to contain a "|" followed by its kind letters.
            result.append({parts.at(0), registrant, parts.at(1)});
            registrant += 7;
        }
        return result;
    }();
    return list;
}

BookDraw drawBook(Random& random, int year) {
    // The weights are copied out of Kinds in table order, so the index weightedPick returns refers
    // back to the same Kinds entry.
    std::array<int, Kinds.size()> weights{};
    for (size_t i = 0; i < Kinds.size(); ++i)
        weights[i] = Kinds[i].weight;
    const KindInfo& info = Kinds[size_t(weightedPick(random, weights))];
    BookDraw book;
    book.kind = QChar(info.kind);
    book.medium = QStringLiteral("图书");
    switch (info.kind) {
    case u'L':
        book.title = literatureTitle(random);
        book.classification = pick(random, table("I247.5 I247.57 I247.7 I267 I266 I207.4 I313.45 I561.45 I712.45"));
        break;
    case u'C':
        classicBook(random, book);
        break;
    case u'T':
        book.title = computingTitle(random);
        book.classification = pick(random, table("TP312 TP311.13 TP393 TP181 TP316 TP391.41 TP274"));
        break;
    case u'S':
        book.title = schoolTitle(random);
        book.classification = pick(random, table("G624.203 G624.503 G634.413 G633.3 G634.603 G634.7"));
        // School books are credited either to an editorial group or to a named chief editor,
        // 50/50; the editor is female half of the time.
        book.author = random.chance(0.5) ? QStringLiteral("本书编写组")
                                         : personName(random, random.chance(0.5)) + QStringLiteral(" 主编");
        break;
    case u'H':
        book.title = historyTitle(random);
        book.classification = pick(random, table("K204.2 K207 K248 K250.6 K109 K313 K825.6"));
        break;
    case u'F':
        book.title = businessTitle(random);
        book.classification = pick(random, table("F0 F830.59 F272 F713.50 C912.1 B842.6 C935"));
        break;
    case u'K':
        book.title = childrenTitle(random);
        book.classification = pick(random, table("I287.8 I287.5 I287.7 I287.45 Z228.1"));
        break;
    case u'P':
        book.title = listTitle(random,
                               "道德经 庄子 孟子 传习录 理想国 苏菲的世界 西方哲学史 中国哲学简史 沉思录 "
                               "悲剧的诞生 论自由 人生的智慧 乡土中国",
                               0.3);
        book.classification = pick(random, table("B222.2 B223.5 B502.232 B5 B26 C912.82"));
        break;
    case u'R':
        book.title = listTitle(random,
                               "家常菜谱大全 烘焙入门 中医养生 育儿百科 孕产期保健 运动健身 收纳整理 花卉养护 "
                               "茶道入门 咖啡手册 四季养生 儿童营养餐 全彩图解本草纲目",
                               0.15);
        book.classification = pick(random, table("TS972.12 R212 R174 G806 TS976.31 S68"));
        break;
    case u'Y':
        book.title = listTitle(random,
                               "新概念英语 英语语法新思维 牛津高阶英汉双解词典 现代汉语词典 新华字典 "
                               "标准日本语初级 韩国语入门 考研英语词汇 雅思词汇真经 大学英语四级真题 "
                               "托福核心词汇 法语入门 英语口语900句",
                               0.5);
        book.classification = pick(random, table("H319.4 H316 H164 H195.4 H36 H55"));
        break;
    case u'A':
        book.title = listTitle(random,
                               "素描基础教程 色彩静物写生 书法入门 钢琴基础教程 吉他自学三月通 摄影构图 "
                               "水彩画技法 国画山水入门 硬笔书法字帖 中国美术史 西方美术史 设计中的设计",
                               0.2);
        book.classification = pick(random, table("J214 J292.1 J624.16 J221 J905 J41"));
        break;
    case u'M':
        // The medium is set after the helper returns, overriding the default 图书 set above. The
        // same happens for D and O.
        magazine(random, year, book);
        book.medium = QStringLiteral("期刊");
        break;
    case u'D':
        disc(random, book);
        book.medium = QStringLiteral("CD");
        break;
    default:
        otherGoods(random, book);
        book.medium = QStringLiteral("其它");
        break;
    }
    // This fallback repeats authorName: 18% get a translated name, otherwise a Chinese name that
    // is female 40% of the time. Kind O, other goods, is the only kind left without an author.
    if (book.author.isEmpty() && info.kind != u'O')
        book.author = random.chance(0.18) ? translatedName(random) : personName(random, random.chance(0.4));
    // Authors are cut to 20 characters and titles to 50. This happens before publisher and price
    // are drawn, so the sequence of random draws does not depend on text length.
    if (book.author.size() > 20)
        book.author.truncate(20);
    book.title.truncate(50);
    if (info.kind != u'M')
        book.publisher = publisherFor(random, book.kind);
    book.priceUnits = shopPrice(random, info.lowYuan, info.highYuan);
    // Magazines are stocked in larger numbers, 5 to 30, while every other kind gets 1 to 12.
    book.quantity = info.kind == u'M' ? random.between(5, 30) : random.between(1, 12);
    // Only 8% of books get a remark; the rest keep it empty.
    if (random.chance(0.08))
        book.remark = pick(random, table("新书上架 畅销 店长推荐 特价 套装 缺货待补 签名本 二楼书架 教辅专柜"));
    return book;
}

QString personName(Random& random, bool female) {
    static const QStringList compound = words("欧阳 司马 诸葛 上官 东方");
    // 1% of people get a two-character compound surname. The rest draw from surnames() with
    // frontWeighted, so the common surnames at the front come up most.
    const QString surname =
        random.chance(0.01) ? pick(random, compound) : surnames().at(frontWeighted(random, int(surnames().size())));
    return surname + givenName(random, female);
}

QString authorName(Random& random) {
    return random.chance(0.18) ? translatedName(random) : personName(random, random.chance(0.4));
}

QString identityNumber(Random& random, const QDate& birthday, bool female) {
    // Most borrowers live near the shop; some come from elsewhere.
    static const QStringList local = words("330102 330103 330104 330105 330106 330108 330110");
    static const QStringList elsewhere = words("110101 110105 310104 310115 440106 440305 320102 510104 420106 610113 "
                                               "120101 500103 370102 210102 350203 430103 410105");
    // 75% of borrowers get one of the local region codes.
    const QString& region = random.chance(0.75) ? pick(random, local) : pick(random, elsewhere);
    // The last digit carries the sex: odd for men, even for women. For example, below(100) = 42
    // and below(5) = 3 give 420 + 6 + 1 = 427 for a man, or 426 for a woman.
    int sequence = random.below(100) * 10 + random.below(5) * 2 + (female ? 0 : 1);
    const QString first =
        region + birthday.toString(QStringLiteral("yyyyMMdd")) + QStringLiteral("%1").arg(sequence, 3, 10, QChar(u'0'));
    return first + ShopCodes::identityCheckCharacter(first);
}

QString phoneNumber(Random& random) {
    static const QStringList prefixes =
        words("130 131 132 133 134 135 136 137 138 139 150 151 152 153 155 156 157 158 159 176 177 180 181 182 183 "
              "185 186 187 188 189 199");
    // 10% of numbers are landlines, "0571-8" plus seven zero-padded digits. The rest are a
    // three-digit mobile prefix plus eight zero-padded digits, eleven digits in all.
    if (random.chance(0.1))
        return QStringLiteral("0571-8%1").arg(random.below(10000000), 7, 10, QChar(u'0'));
    return pick(random, prefixes) + QStringLiteral("%1").arg(random.below(100000000), 8, 10, QChar(u'0'));
}

} // namespace ShopTexts
