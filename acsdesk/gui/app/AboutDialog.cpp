/*
 * Lays out a small box with the application icon on the left, the title above the version in the
 * middle and an OK button at the right, all built in the constructor.
 */
#include "app/AboutDialog.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QVBoxLayout>

CAboutDlg::CAboutDlg(QWidget* parent) : QDialog(parent)
{
	setWindowTitle(QStringLiteral("About QX AC Source GUI"));
	setObjectName(QStringLiteral("dialog100"));
	auto* icon = new QLabel(this);
	// Takes the icon set for the whole application; with none set the pixmap is null and the label
	// stays blank.
	icon->setPixmap(QApplication::windowIcon().pixmap(32, 32));
	auto* title = new QLabel(QStringLiteral("QX AC Source GUI"), this);
	title->setObjectName(QStringLiteral("title"));
	auto* version = new QLabel(QString::fromUtf8(VersionText), this);
	version->setObjectName(QStringLiteral("version"));
	auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
	connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);

	auto* texts = new QVBoxLayout;
	texts->addWidget(title);
	texts->addWidget(version);
	auto* top = new QHBoxLayout;
	top->addWidget(icon, 0, Qt::AlignTop);
	top->addLayout(texts, 1);
	top->addWidget(buttons, 0, Qt::AlignTop);
	auto* layout = new QVBoxLayout(this);
	layout->addLayout(top);
	// Ties the dialog to its size hint, so the user cannot resize it.
	layout->setSizeConstraint(QLayout::SetFixedSize);
}
