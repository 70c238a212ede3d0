// The folder picker's QDialog: its parts, their layout, and browsing the
// host's folders as the operator opens, goes up and picks in "Look in".
// The dialog thread only.
#include "ui/qt/qt_folder_picker.h"

#include <QAbstractItemView>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSignalBlocker>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QToolButton>

#include "ui/host_folders.h"

namespace vosk::ui {
namespace {

// The size of the platform's open-file dialog at the dialog font.
constexpr int kPickerWidth = 420;
constexpr int kPickerHeight = 300;
// How far each level of the browsed folder's chain is indented in "Look in".
constexpr int kLookInIndent = 10;
// The platform's small icons, as its list mode shows them.
constexpr int kSmallIconSize = 16;
constexpr int kPathRole = Qt::UserRole;
constexpr int kDepthRole = Qt::UserRole + 1;

QString Wide(const std::wstring& text) { return QString::fromStdWString(text); }

// Indents each "Look in" item by its depth below its drive, as the
// platform's look-in combo draws the browsed folder's chain.
class LookInDelegate final : public QStyledItemDelegate {
 public:
  using QStyledItemDelegate::QStyledItemDelegate;

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    QStyleOptionViewItem indented(option);
    indented.rect.adjust(kLookInIndent * index.data(kDepthRole).toInt(), 0, 0, 0);
    QStyledItemDelegate::paint(painter, indented, index);
  }
};

// A list view's Enter would also reach the dialog and press its default
// button; here it opens the current folder and goes no further.
class FolderList final : public QListWidget {
 public:
  FolderList(QWidget* parent, std::function<void(QListWidgetItem&)> open)
      : QListWidget(parent), m_open(std::move(open)) {}

 protected:
  void keyPressEvent(QKeyEvent* event) override {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (!enter) return QListWidget::keyPressEvent(event);
    event->accept();
    if (QListWidgetItem* item = currentItem()) m_open(*item);
  }

 private:
  std::function<void(QListWidgetItem&)> m_open;
};

class FolderPicker final : public QDialog {
 public:
  FolderPicker(QWidget* owner, const std::wstring& title, FolderPickerHandler& handler)
      : QDialog(owner), m_handler(handler) {
    setWindowTitle(Wide(title));
    if (owner != nullptr) setFont(owner->font());
    setSizeGripEnabled(true);
    MakeParts();
    LayOut();
    Connect();
    const std::wstring start = HostStartFolder();
    if (!start.empty()) Browse(start);
    FillLookIn();
    resize(kPickerWidth, kPickerHeight);
    m_field->setFocus();
    m_field->selectAll();
  }

 private:
  void MakeParts() {
    m_lookIn = new QComboBox(this);
    m_lookIn->setItemDelegate(new LookInDelegate(m_lookIn));
    m_lookIn->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    m_lookIn->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    m_lookIn->view()->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    m_up = new QToolButton(this);
    m_up->setIcon(style()->standardIcon(QStyle::SP_FileDialogToParent));
    m_up->setToolTip(QStringLiteral("Up One Level"));
    m_up->setAutoRaise(true);
    m_list = new FolderList(this, [this](QListWidgetItem& item) { Open(item); });
    m_list->setFlow(QListView::TopToBottom);
    m_list->setWrapping(true);
    m_list->setResizeMode(QListView::Adjust);
    m_list->setIconSize(QSize(kSmallIconSize, kSmallIconSize));
    m_list->setSpacing(1);
    m_list->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_list->setSelectionMode(QAbstractItemView::SingleSelection);
    m_field = new QLineEdit(this);
    m_select = new QPushButton(QStringLiteral("Select"), this);
    m_select->setDefault(true);
    m_cancel = new QPushButton(QStringLiteral("Cancel"), this);
    m_lookIn->setObjectName(FolderPickerObjectName(FolderPickerPart::kLookIn));
    m_up->setObjectName(FolderPickerObjectName(FolderPickerPart::kUp));
    m_list->setObjectName(FolderPickerObjectName(FolderPickerPart::kFolderList));
    m_field->setObjectName(FolderPickerObjectName(FolderPickerPart::kFolderName));
    m_select->setObjectName(FolderPickerObjectName(FolderPickerPart::kSelect));
    m_cancel->setObjectName(FolderPickerObjectName(FolderPickerPart::kCancel));
  }

  void LayOut() {
    auto* lookInLabel = new QLabel(QStringLiteral("Look &in:"), this);
    lookInLabel->setBuddy(m_lookIn);
    // The text the Win32 picker gives its label: no colon, no mnemonic.
    auto* fieldLabel = new QLabel(QStringLiteral("Folder name"), this);
    fieldLabel->setObjectName(FolderPickerObjectName(FolderPickerPart::kFolderNameLabel));
    fieldLabel->setBuddy(m_field);
    auto* buttons = new QHBoxLayout;
    buttons->addStretch();
    buttons->addWidget(m_select);
    buttons->addWidget(m_cancel);
    auto* grid = new QGridLayout(this);
    grid->addWidget(lookInLabel, 0, 0);
    grid->addWidget(m_lookIn, 0, 1);
    grid->addWidget(m_up, 0, 2);
    grid->addWidget(m_list, 1, 0, 1, 3);
    grid->addWidget(fieldLabel, 2, 0);
    grid->addWidget(m_field, 2, 1, 1, 2);
    grid->addLayout(buttons, 3, 0, 1, 3);
    grid->setColumnStretch(1, 1);
    grid->setRowStretch(1, 1);
    setTabOrder(m_lookIn, m_up);
    setTabOrder(m_up, m_list);
    setTabOrder(m_list, m_field);
    setTabOrder(m_field, m_select);
    setTabOrder(m_select, m_cancel);
  }

  void Connect() {
    connect(m_list, &QListWidget::itemDoubleClicked, this,
            [this](QListWidgetItem* item) { Open(*item); });
    connect(m_up, &QToolButton::clicked, this, [this] {
      if (const auto parent = ParentFolder(m_folder)) Move(*parent);
    });
    connect(m_lookIn, &QComboBox::activated, this, [this](int index) {
      Move(m_lookIn->itemData(index, kPathRole).toString().toStdWString());
    });
    // Enter in the field reaches the default button, so "Select" is asked
    // once either way.
    connect(m_select, &QPushButton::clicked, this, [this] {
      if (m_handler.OnSelect(m_field->text().toStdWString(), m_folder)) accept();
    });
    connect(m_cancel, &QPushButton::clicked, this, &QDialog::reject);
  }

  void Open(const QListWidgetItem& item) {
    Move(ChildFolder(m_folder, item.text().toStdWString()));
  }

  // Browses `folder`; one that cannot be listed (gone since it was shown,
  // a drive without media) leaves the picker where it was, its list read
  // again.
  void Move(const std::wstring& folder) {
    if (!Browse(folder)) Browse(m_folder);
    FillLookIn();
  }

  // False, changing nothing, when `folder` cannot be listed.
  bool Browse(const std::wstring& folder) {
    const auto folders = TryListHostFolders(folder);
    if (!folders) return false;
    m_folder = folder;
    m_list->clear();
    const QIcon icon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const std::wstring& name : *folders) new QListWidgetItem(icon, Wide(name), m_list);
    m_field->setText(Wide(m_folder));
    m_up->setEnabled(ParentFolder(m_folder).has_value());
    return true;
  }

  // The drive roots, and below the browsed folder's drive the chain of
  // folders down to it, the browsed one current.
  void FillLookIn() {
    const QSignalBlocker quiet(m_lookIn);
    m_lookIn->clear();
    std::vector<std::wstring> chain;
    for (auto folder = std::optional(m_folder); folder && !folder->empty();
         folder = ParentFolder(*folder)) {
      chain.insert(chain.begin(), *folder);
    }
    const QIcon driveIcon = style()->standardIcon(QStyle::SP_DriveHDIcon);
    const QIcon folderIcon = style()->standardIcon(QStyle::SP_DirIcon);
    for (const std::wstring& root : HostDriveRoots()) {
      AddLookInItem(driveIcon, Wide(root), root, 0);
      if (chain.empty() || chain.front() != root) continue;
      for (std::size_t depth = 1; depth < chain.size(); ++depth) {
        const std::wstring& folder = chain[depth];
        const QString name = Wide(folder.substr(folder.find_last_of(L'\\') + 1));
        AddLookInItem(folderIcon, name, folder, static_cast<int>(depth));
      }
    }
    m_lookIn->setCurrentIndex(m_lookIn->findData(Wide(m_folder), kPathRole));
  }

  void AddLookInItem(const QIcon& icon, const QString& text, const std::wstring& path, int depth) {
    m_lookIn->addItem(icon, text, Wide(path));
    m_lookIn->setItemData(m_lookIn->count() - 1, depth, kDepthRole);
  }

  FolderPickerHandler& m_handler;
  std::wstring m_folder;
  QComboBox* m_lookIn = nullptr;
  QToolButton* m_up = nullptr;
  FolderList* m_list = nullptr;
  QLineEdit* m_field = nullptr;
  QPushButton* m_select = nullptr;
  QPushButton* m_cancel = nullptr;
};

}  // namespace

QString FolderPickerObjectName(FolderPickerPart part) {
  switch (part) {
    case FolderPickerPart::kLookIn:
      return QStringLiteral("lookIn");
    case FolderPickerPart::kUp:
      return QStringLiteral("up");
    case FolderPickerPart::kFolderList:
      return QStringLiteral("folderList");
    case FolderPickerPart::kFolderName:
      return QStringLiteral("folderName");
    case FolderPickerPart::kFolderNameLabel:
      return QStringLiteral("folderNameLabel");
    case FolderPickerPart::kSelect:
      return QStringLiteral("select");
    case FolderPickerPart::kCancel:
      return QStringLiteral("cancel");
  }
  return {};
}

int RunQtFolderPicker(QWidget* owner, const std::wstring& title, FolderPickerHandler& handler,
                      const FolderPickerShownHook& shown) {
  FolderPicker picker(owner, title, handler);
  if (shown) {
    QTimer::singleShot(0, &picker, [&picker, &shown] {
      if (picker.isVisible()) shown(picker);
    });
  }
  return picker.exec() == QDialog::Accepted ? IDOK : IDCANCEL;
}

}  // namespace vosk::ui
