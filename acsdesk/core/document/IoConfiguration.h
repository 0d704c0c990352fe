// The values of the I/O configuration dialog, and the hook through which the document shows it.
#pragma once

#include <string>

namespace acs {

class CACPowerSource;

struct IoConfigValues
{
	int type = 3;  // IOType
	std::string interfaceName;
	int address = 5;
	int timeout = 0;  // ms
	int boardIndex = 0;
	int comPort = 0;
	int baudRate = -1;  // -1: no entry chosen
	int parity = 0;
	bool autoDetected = false;
};

class IoConfigEditor
{
public:
	virtual ~IoConfigEditor() = default;
	// Shows the values for editing; true when the user confirmed them. The source is lent for the
	// dialog's own search for instruments.
	virtual bool Edit(IoConfigValues& values, CACPowerSource& source) = 0;
};

} // namespace acs
