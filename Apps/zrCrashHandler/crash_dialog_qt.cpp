#include "crash_dialog_qt.h"

#include "crash_dialog.h"
#include "crash_dialog_model.h"
#include "crash_report.h"
#include "system_info.h"

#include "crash_handler_log.h"
#include "crash_upload.h"

#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCommandLinkButton>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPixmap>
#include <QStyledItemDelegate>
#include <QTreeWidget>
#include <QTimer>
#include <QWindow>

#include <future>

#include <optional>

namespace {

// The dialog's layout in dialog units, as its Windows resource gives it.
struct DialogBox {
    int x, y, width, height;
};
constexpr DialogBox kDialogSize = {0, 0, 305, 281};
constexpr DialogBox kBannerBox = {7, 7, 291, 36};
constexpr DialogBox kGroupBox = {7, 46, 291, 49};
constexpr DialogBox kApologyBox = {19, 57, 266, 17};
constexpr DialogBox kProductBox = {19, 85, 272, 8};
constexpr DialogBox kListBox = {7, 104, 291, 107};
constexpr DialogBox kCopyBox = {7, 216, 291, 28};
constexpr DialogBox kCloseBox = {7, 244, 291, 28};
// Only with an upload: the dialog grows by one row for the box and the status.
constexpr int kUploadRowHeight = 14;
constexpr DialogBox kDoNotSendBox = {9, 275, 120, 10};
constexpr DialogBox kUploadStatusBox = {131, 275, 167, 10};
// How long the outcome of an upload stays in view before the dialog closes.
constexpr int kUploadOutcomeShownMs = 1500;

// Dialog units of the widget's font: a quarter of the average character
// width across, an eighth of the character height down.
class DialogUnits {
public:
    explicit DialogUnits(const QFontMetrics& metrics)
        : across_(metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz")) /
                  52.0),
          down_(metrics.height()) {}
    QRect rect(const DialogBox& box) const {
        return QRect(qRound(box.x * across_ / 4), qRound(box.y * down_ / 8), qRound(box.width * across_ / 4),
                     qRound(box.height * down_ / 8));
    }

private:
    double across_;
    double down_;
};

// The handler's application object, made for the one window it shows; tests
// bring their own.
class ApplicationScope {
public:
    ApplicationScope() {
        if (QCoreApplication::instance() == nullptr) {
            own_.emplace(argc_, argv_);
            QApplication::setApplicationName(QStringLiteral("KelCrashHandler"));
        }
    }
    QCoreApplication& application() { return *QCoreApplication::instance(); }

private:
    int argc_ = 1;
    char name_[16] = "KelCrashHandler";
    char* argv_[2] = {name_, nullptr};
    std::optional<QApplication> own_;
};

constexpr int kSymbolColumn = 1;
constexpr int kModuleLengthRole = Qt::UserRole;

// Draws the symbol cell with the module giving way first.
class SymbolCellDelegate final : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override {
        QStyledItemDelegate::initStyleOption(option, index);
        const QStyle* style = option->widget != nullptr ? option->widget->style() : QApplication::style();
        // The style keeps a margin on either side of the text.
        const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, option->widget) + 1;
        const int width = option->rect.width() - 2 * margin;
        if (width > 0)
            option->text = elideSymbolCell(option->text, index.data(kModuleLengthRole).toInt(), option->fontMetrics,
                                           width);
    }
};

}  // namespace

QString elideSymbolCell(const QString& text, int moduleLength, const QFontMetrics& metrics, int widthPixels) {
    if (metrics.horizontalAdvance(text) <= widthPixels) return text;
    if (moduleLength <= 0 || moduleLength >= text.size()) return metrics.elidedText(text, Qt::ElideRight, widthPixels);
    const QString function = text.mid(moduleLength);  // with its "!"
    const int room = widthPixels - metrics.horizontalAdvance(function);
    const QString module = metrics.elidedText(text.left(moduleLength), Qt::ElideMiddle, room);
    if (room > 0 && !module.isEmpty()) return module + function;
    return metrics.elidedText(function.mid(1), Qt::ElideRight, widthPixels);
}

// The banner lives in the library's resources, which a static library must
// register by name.
static void initCrashResources() { Q_INIT_RESOURCE(crash_handler); }

zrCrashDialog::zrCrashDialog(const std::vector<zrStackEntry>& frames, bool stackCut, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::FramelessWindowHint) {
    initCrashResources();
    createWidgets();
    fillFrameList(frames, stackCut);
    createConnections();
}

void zrCrashDialog::createWidgets() {
    const DialogUnits units(fontMetrics());
    setFixedSize(units.rect(kDialogSize).size());

    auto* banner = new QLabel(this);
    banner->setPixmap(QPixmap(QStringLiteral(":/crash/banner.png")));
    banner->setGeometry(QRect(units.rect(kBannerBox).topLeft(), banner->pixmap().size()));

    auto* group = new QGroupBox(this);
    group->setGeometry(units.rect(kGroupBox));

    auto* apology = new QLabel(QString::fromUtf8(kCrashApologyText), this);
    apology->setWordWrap(true);
    apology->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    apology->setGeometry(units.rect(kApologyBox));

    productLabel_ = new QLabel(QString::fromStdString(productString()), this);
    productLabel_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    productLabel_->setGeometry(units.rect(kProductBox));

    frameList_ = new QTreeWidget(this);
    frameList_->setRootIsDecorated(false);
    frameList_->setUniformRowHeights(true);
    frameList_->setAllColumnsShowFocus(true);
    frameList_->setGeometry(units.rect(kListBox));

    copyButton_ = new QCommandLinkButton(QString::fromUtf8(kCopyToClipboardText), this);
    copyButton_->setGeometry(units.rect(kCopyBox));
    closeButton_ = new QCommandLinkButton(QString::fromUtf8(kCloseWindowText), this);
    closeButton_->setGeometry(units.rect(kCloseBox));
}

void zrCrashDialog::fillFrameList(const std::vector<zrStackEntry>& frames, bool stackCut) {
    const std::vector<zrCrashListColumn> columns = crashListColumns(frames);
    QStringList headings;
    for (const zrCrashListColumn& column : columns) headings << QString::fromStdString(column.heading);
    frameList_->setColumnCount(int(columns.size()));
    frameList_->setHeaderLabels(headings);
    frameList_->header()->setStretchLastSection(false);
    frameList_->header()->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    for (int c = 0; c < int(columns.size()); ++c) frameList_->setColumnWidth(c, columns[size_t(c)].widthPixels);
    // The list is wider than the columns' own widths: the symbols, the
    // longest texts, take what the others leave.
    frameList_->header()->setSectionResizeMode(kSymbolColumn, QHeaderView::Stretch);
    frameList_->setItemDelegateForColumn(kSymbolColumn, new SymbolCellDelegate(frameList_));

    const std::vector<std::vector<std::string>> rows = crashListRows(frames, stackCut);
    for (std::size_t r = 0; r < rows.size(); ++r) {
        auto* item = new QTreeWidgetItem(frameList_);
        for (int c = 0; c < int(columns.size()); ++c)
            item->setText(c, QString::fromStdString(rows[r][size_t(columns[size_t(c)].subItem)]));
        item->setToolTip(kSymbolColumn, item->text(kSymbolColumn));
        if (r < frames.size() && !frames[r].module.empty())
            item->setData(kSymbolColumn, kModuleLengthRole, QString::fromStdString(frames[r].module).size());
    }
}

void zrCrashDialog::createConnections() {
    connect(copyButton_, &QCommandLinkButton::clicked, this, &zrCrashDialog::copyToClipboard);
    connect(closeButton_, &QCommandLinkButton::clicked, this, &QDialog::accept);
}

void zrCrashDialog::offerUpload(const zrCrashDialogUpload& upload) {
    if (!upload.send || doNotSendBox_ != nullptr) return;
    upload_ = upload;
    const DialogUnits units(fontMetrics());
    DialogBox grown = kDialogSize;
    grown.height += kUploadRowHeight;
    setFixedSize(units.rect(grown).size());
    doNotSendBox_ = new QCheckBox(QStringLiteral(ZR_CRASH_DO_NOT_SEND_TEXT), this);
    doNotSendBox_->setGeometry(units.rect(kDoNotSendBox));
    uploadStatus_ = new QLabel(this);
    uploadStatus_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    uploadStatus_->setGeometry(units.rect(kUploadStatusBox));
    disconnect(closeButton_, &QCommandLinkButton::clicked, this, &QDialog::accept);
    connect(closeButton_, &QCommandLinkButton::clicked, this, &zrCrashDialog::closeAfterUpload);
}

void zrCrashDialog::closeAfterUpload() {
    if (doNotSendBox_->isChecked()) {
        if (upload_.discard) upload_.discard();
        accept();
        return;
    }
    uploadStatus_->setText(QString::fromStdString(sendingText()));
    copyButton_->setEnabled(false);
    closeButton_->setEnabled(false);
    doNotSendBox_->setEnabled(false);
    // The post may take its whole time-out; the window stays alive meanwhile.
    auto sending = std::make_shared<std::future<std::string>>(std::async(std::launch::async, upload_.send));
    auto* poll = new QTimer(this);
    connect(poll, &QTimer::timeout, this, [this, sending, poll] {
        if (sending->wait_for(std::chrono::seconds(0)) != std::future_status::ready) return;
        poll->stop();
        std::string outcome;
        try {
            outcome = sending->get();
        } catch (const std::exception& error) {
            outcome = error.what();
        }
        uploadStatus_->setText(QString::fromStdString(outcome));
        QTimer::singleShot(kUploadOutcomeShownMs, this, &QDialog::accept);
    });
    poll->start(50);
}

void zrCrashDialog::copyToClipboard() {
    QGuiApplication::clipboard()->setText(QString::fromStdString(fencedReportText(crashReportText())));
}

void zrCrashDialog::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QDialog::mousePressEvent(event);
    // The window manager moves the window when it can; otherwise the dialog
    // follows the mouse itself.
    if (windowHandle() != nullptr && windowHandle()->startSystemMove()) return;
    dragOffset_ = event->globalPosition().toPoint() - frameGeometry().topLeft();
}

void zrCrashDialog::mouseMoveEvent(QMouseEvent* event) {
    if (dragOffset_ && (event->buttons() & Qt::LeftButton)) move(event->globalPosition().toPoint() - *dragOffset_);
    QDialog::mouseMoveEvent(event);
}

void zrCrashDialog::mouseReleaseEvent(QMouseEvent* event) {
    dragOffset_.reset();
    QDialog::mouseReleaseEvent(event);
}

void showCrashDialog() {
    // Qt's own warnings are the handler's business, not the crashed program's.
    if (!handlerLogPath().empty())
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& message) {
            appendToHandlerLog("Qt: " + message.toStdString() + "\n");
        });
    ApplicationScope scope;
    zrCrashDialog dialog(crashTrace().frames, crashTrace().cut);
    dialog.offerUpload(crashDialogUpload());
    dialog.show();
    dialog.raise();
    dialog.activateWindow();
    QApplication::alert(&dialog);
    QObject::connect(&dialog, &QDialog::finished, &scope.application(), &QCoreApplication::quit);
    QCoreApplication::exec();
}

void showManualStartMessage() {
    ApplicationScope scope;
    QMessageBox box(QMessageBox::Warning, QString::fromUtf8(kManualStartCaption), QString::fromUtf8(kManualStartText),
                    QMessageBox::Ok);
    box.exec();
}
