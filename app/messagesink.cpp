/*
 * Blocks its caller in a nested event loop until the operator closes the box.
 */
#include "messagesink.h"

#include <QMessageBox>

void DialogSink::show(const QString& text) {
    QMessageBox box(QMessageBox::NoIcon, QString::fromUtf8(kAppTitle), text, QMessageBox::Ok,
                    parent_);
    box.setWindowModality(Qt::ApplicationModal);
    box.exec();
}
