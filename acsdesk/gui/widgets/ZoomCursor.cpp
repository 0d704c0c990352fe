#include "widgets/ZoomCursor.h"

#include <QPainter>
#include <QPixmap>

QCursor ZoomCursor()
{
	QPixmap image(32, 32);
	image.fill(Qt::transparent);
	QPainter painter(&image);
	painter.setRenderHint(QPainter::Antialiasing);
	painter.setPen(QPen(Qt::white, 4));
	painter.drawEllipse(QRect(2, 2, 18, 18));
	painter.drawLine(18, 18, 29, 29);
	painter.setPen(QPen(Qt::black, 2));
	painter.drawEllipse(QRect(2, 2, 18, 18));
	painter.drawLine(18, 18, 29, 29);
	painter.drawLine(7, 11, 15, 11);
	painter.drawLine(11, 7, 11, 15);
	painter.end();
	return QCursor(image, 11, 11);
}
