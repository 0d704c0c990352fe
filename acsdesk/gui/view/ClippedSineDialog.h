// Asks for the clipping level before the clipped sine becomes the output waveshape.
#pragma once

#include <QDialog>

class QCheckBox;
class QDoubleSpinBox;

class CClippedSineDialog : public QDialog
{
	Q_OBJECT

public:
	static constexpr int DialogId = 172;

	CClippedSineDialog(double level, QWidget* parent = nullptr);

	double Level() const;
	// The level is a total harmonic distortion rather than a clipping level.
	bool IsThd() const;

private:
	QDoubleSpinBox* m_level;
	QCheckBox* m_thd;
};
