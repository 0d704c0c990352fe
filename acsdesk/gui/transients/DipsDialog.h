// The parameters of the voltage dips and short interruptions test: the equipment class with its levels
// (class X: the user's), the phase angles and the pause between events.
#pragma once

#include "transients/VoltageDips.h"

class QWidget;

enum DipsDialogId : int
{
	IDD_DIPS = 240,
	IDC_DIPS_CLASS = 2401,
	IDC_DIPS_INTERRUPTIONS = 2402,
	IDC_DIPS_LEVELS = 2403,
	IDC_DIPS_ADD_LEVEL = 2404,
	IDC_DIPS_REMOVE_LEVEL = 2405,
	IDC_DIPS_ANGLE_0 = 2410,  // to 2417 for 315 degrees
	IDC_DIPS_PAUSE = 2420,
	IDC_DIPS_PAUSE_SPIN = 2421,
	IDC_DIPS_SUMMARY = 2422,
	IDC_DIPS_CREATE = 1,
};

// Shows the remembered parameters with the panel's voltage and frequency; true when the user created the
// transient, with the parameters read and remembered.
bool AskDipsParameters(acs::DipsParameters& parameters, double voltage, double frequency, QWidget* parent);
