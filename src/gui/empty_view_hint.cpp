#include "gui/empty_view_hint.h"

#include <QAbstractItemView>
#include <QAbstractProxyModel>
#include <QEvent>

#include "gui/window_placement.h"

namespace lanspotter {

namespace {

// The rows behind a filtering view: a filter that hides them all is no empty network.
const QAbstractItemModel* CountedModel(const QAbstractItemView* view) {
  const QAbstractItemModel* model = view->model();
  if (const auto* proxy = qobject_cast<const QAbstractProxyModel*>(model)) {
    return proxy->sourceModel();
  }
  return model;
}

}  // namespace

QString SearchingHint(std::uint16_t port) {
  return QString(
             "Searching the network\u2026 No device has answered yet. LanSpotter listens on UDP "
             "port %1; check the firewall.")
      .arg(port);
}

EmptyViewHint::EmptyViewHint(QAbstractItemView* view, const QString& text)
    : QLabel(text, view->viewport()), view_(view) {
  setObjectName("emptyViewHint");
  setAlignment(Qt::AlignCenter);
  setWordWrap(true);
  setForegroundRole(QPalette::PlaceholderText);
  const int margin = DesignPixels(24);
  setContentsMargins(margin, margin, margin, margin);
  // Clicks, drags and the context menu belong to the view under it.
  setAttribute(Qt::WA_TransparentForMouseEvents);
  setFocusPolicy(Qt::NoFocus);
  view->viewport()->installEventFilter(this);
  if (const QAbstractItemModel* model = CountedModel(view)) {
    connect(model, &QAbstractItemModel::rowsInserted, this, &EmptyViewHint::Update);
    connect(model, &QAbstractItemModel::rowsRemoved, this, &EmptyViewHint::Update);
    connect(model, &QAbstractItemModel::modelReset, this, &EmptyViewHint::Update);
    connect(model, &QAbstractItemModel::layoutChanged, this, &EmptyViewHint::Update);
  }
  setGeometry(view->viewport()->rect());
  Update();
}

bool EmptyViewHint::eventFilter(QObject* watched, QEvent* event) {
  if (watched == view_->viewport() && event->type() == QEvent::Resize) {
    setGeometry(view_->viewport()->rect());
  }
  return QLabel::eventFilter(watched, event);
}

void EmptyViewHint::Update() {
  const QAbstractItemModel* model = CountedModel(view_);
  setVisible(model == nullptr || model->rowCount() == 0);
}

}  // namespace lanspotter
