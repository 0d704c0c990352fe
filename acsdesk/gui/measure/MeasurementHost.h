// What the measurement area needs from the main view that holds it: the output panel's values, its
// edit cycle and the view's error box.
#pragma once

#include "panel/OutputPanel.h"

#include <QString>
#include <exception>
#include <string>

// The panel's values as the measurement cycle, the plots and the waveform log use them.
struct PanelReadout
{
	acs::PanelValues values;
	double voltageRange = 0;  // scales the voltage plot
	int phase = 1;            // 1-based
	bool allPhases = false;
	std::string waveshape;    // the waveshape list's present text
};

class CMeasurementHost
{
public:
	// Reads the panel's fields with their validation; a failed check has shown its message, and the
	// stored values come back.
	virtual PanelReadout ReadPanel() = 0;
	// The stored values, without reading the fields.
	virtual PanelReadout Panel() const = 0;
	virtual bool IsEditing() const = 0;
	// Leaves edit mode as Esc does.
	virtual void CancelEdits() = 0;
	// The error box that offers the I/O configuration.
	virtual void ReportViewError(const QString& prefix, const std::exception& error) = 0;
	virtual void SetStatusText(const QString& text) = 0;
	virtual bool IsTransientEditorOpen() const = 0;

protected:
	~CMeasurementHost() = default;
};
