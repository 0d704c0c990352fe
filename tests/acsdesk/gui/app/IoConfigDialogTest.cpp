/*
 * Tests the I/O configuration dialog through its controls, which are looked up by resource id, and
 * through the values it hands back. A test starts from LibraryValues(), changes what it is about,
 * then presses OK or cancels and compares Values(), the dialog result and the messages. App() has
 * to run before the first widget is made. Except in the cancel test, the dialog gets no power
 * source, as no search is started.
 */
#include "app/IoConfigDialog.h"
#include "instrument/CACPowerSource.h"
#include "resources/Resource.h"

#include "ScriptedServices.h"
#include "TestApplication.h"

#include <QApplication>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTimer>
#include <gtest/gtest.h>

namespace {

// The cast gives null when the id belongs to another kind of control, and callers use the result
// unchecked. Pass only ids of combo boxes here, and only ids of line edits to Edit().
QComboBox* Combo(const CIoConfigDialog& dialog, int id)
{
	return qobject_cast<QComboBox*>(dialog.Control(id));
}

QLineEdit* Edit(const CIoConfigDialog& dialog, int id)
{
	return qobject_cast<QLineEdit*>(dialog.Control(id));
}

// click() runs the dialog's checks before it returns, so the result and the messages can be read
// right after this call.
void PressOk(CIoConfigDialog& dialog)
{
	qobject_cast<QPushButton*>(dialog.Control(IDOK))->click();
}

// A set of values that OK accepts unchanged, so a refusal in a test comes from the one field that
// test has altered.
acs::IoConfigValues LibraryValues()
{
	acs::IoConfigValues values;
	values.type = acs::IOT_QXIB;
	values.interfaceName = "qxib7";
	values.address = 5;
	values.timeout = 5000;
	values.comPort = 1;
	values.baudRate = 9600;
	return values;
}

} // namespace

TEST(IoConfigDialog, ControlsAndTheirRanges)
{
	App();
	CIoConfigDialog dialog(LibraryValues(), nullptr);
	EXPECT_EQ(QStringLiteral("I/O Configuration"), dialog.windowTitle());
	struct List
	{
		int id;
		QStringList entries;
	};
	// The order of the entries matters as well as their texts, because the type and the parity are
	// stored as list positions.
	for (const List& list : {List{IDC_IO_TYPE, {"QX-IB(QX)", "GPIB(National)", "Serial Port", "SIMULATION MODE"}},
			 List{IDC_COM_PORT, {"COM1:", "COM2:", "COM3:", "COM4:"}}, List{IDC_BAUD_RATE, {"2400", "4800", "9600"}},
			 List{IDC_PARITY, {"NONE", "ODD", "EVEN"}}})
	{
		QStringList entries;
		for (int i = 0; i < Combo(dialog, list.id)->count(); i++)
			entries << Combo(dialog, list.id)->itemText(i);
		EXPECT_EQ(list.entries, entries) << list.id;
	}
	auto* addressSpin = qobject_cast<QScrollBar*>(dialog.Control(IDC_ADDRESS_SPIN));
	auto* timeoutSpin = qobject_cast<QScrollBar*>(dialog.Control(IDC_TIMEOUT_SPIN));
	EXPECT_EQ(30, addressSpin->maximum());
	// The spin ends at 32000, although the field itself accepts typed values up to 64000.
	EXPECT_EQ(32000, timeoutSpin->maximum());
	EXPECT_EQ(QStringLiteral("Auto-Detect"), qobject_cast<QPushButton*>(dialog.Control(IDC_AUTO_DETECT))->text());
	// The spin steps the number in its field.
	EXPECT_EQ(5, addressSpin->value());
	// Moving the spin has to write its new position into the edit field.
	addressSpin->setValue(6);
	EXPECT_EQ(QStringLiteral("6"), Edit(dialog, IDC_ADDRESS)->text());
}

TEST(IoConfigDialog, TypeDecidesWhichControlsAreEnabled)
{
	App();
	const int controls[] = {IDC_INTERFACE_NAME, IDC_ADDRESS, IDC_ADDRESS_SPIN, IDC_TIMEOUT, IDC_TIMEOUT_SPIN,
		IDC_BOARD_INDEX, IDC_BOARD_INDEX_SPIN, IDC_COM_PORT, IDC_BAUD_RATE, IDC_PARITY};
	struct Case
	{
		int type;
		std::vector<bool> enabled;  // in the order of controls[]
	};
	const Case cases[] = {
		{acs::IOT_QXIB, {true, true, true, true, true, false, false, false, false, false}},
		{acs::IOT_GPIB, {false, true, true, true, true, true, true, false, false, false}},
		{acs::IOT_SERIAL, {false, false, false, true, true, false, false, true, true, true}},
		{acs::IOT_SIMULATION, {false, false, false, false, false, false, false, false, false, false}},
	};
	for (const Case& c : cases)
	{
		// On opening.
		acs::IoConfigValues values = LibraryValues();
		values.type = c.type;
		// The same table is checked on two paths: a dialog opened with the type, and one opened as
		// QX-IB and then switched by the user. Both have to end with the same controls enabled.
		CIoConfigDialog opened(values, nullptr);
		// And when the user picks the type.
		CIoConfigDialog picked(LibraryValues(), nullptr);
		Combo(picked, IDC_IO_TYPE)->setCurrentIndex(c.type);
		EXPECT_EQ(c.type, picked.Values().type);
		for (size_t i = 0; i < std::size(controls); i++)
		{
			EXPECT_EQ(c.enabled[i], opened.Control(controls[i])->isEnabled()) << c.type << " " << controls[i];
			EXPECT_EQ(c.enabled[i], picked.Control(controls[i])->isEnabled()) << c.type << " " << controls[i];
		}
	}
}

TEST(IoConfigDialog, InvalidTypeRaises202)
{
	App();
	ScriptedPrompt prompt;
	CIoConfigDialog dialog(LibraryValues(), nullptr);
	// The values just outside the valid types 0 to 3.
	for (int type : {-1, 4})
	{
		try
		{
			dialog.ApplyTypeEnabling(type);
			// Reached only if the call above did not throw.
			ADD_FAILURE() << type;
		}
		catch (const acs::CAcSrcException& e)
		{
			EXPECT_EQ(202, e.ErrorCode);
			EXPECT_EQ("Invalid IO type passed in OnSelchangeIOType().", e.Message());
		}
	}
	// A stored type outside the list is reported when the dialog opens.
	acs::IoConfigValues values = LibraryValues();
	values.type = 7;
	CIoConfigDialog opened(values, nullptr);
	// Here the dialog shows the error in a box instead of letting the exception out of its
	// constructor. The single text also proves that the two direct calls above threw without
	// showing one.
	EXPECT_EQ(std::vector<std::string>{"Invalid IO type passed in OnSelchangeIOType()."}, prompt.Texts());
}

TEST(IoConfigDialog, OkChecksEveryField)
{
	App();
	struct Case
	{
		int control;
		QString text;
		const char* message;  // nullptr: accepted
	};
	// Limits are tested from both sides: 30 and 31 for the address, 64000 and 64001 for the
	// timeout, 128 and 129 characters for the name.
	const Case cases[] = {
		{IDC_ADDRESS, "31", "Please enter an integer between 0 and 30."},
		{IDC_ADDRESS, "-1", "Please enter an integer between 0 and 30."},
		{IDC_ADDRESS, "x", "Please enter an integer between 0 and 30."},
		{IDC_ADDRESS, "30", nullptr},
		{IDC_TIMEOUT, "64001", "Please enter an integer between 0 and 64000."},
		{IDC_TIMEOUT, "64000", nullptr},
		{IDC_BOARD_INDEX, "one", "Please enter an integer."},
		{IDC_INTERFACE_NAME, QString(129, QLatin1Char('n')), "Enter no more than 128 characters."},
		{IDC_INTERFACE_NAME, QString(128, QLatin1Char('n')), nullptr},
	};
	for (const Case& c : cases)
	{
		// A new prompt for each case keeps the messages of earlier cases out of the comparison.
		ScriptedPrompt prompt;
		CIoConfigDialog dialog(LibraryValues(), nullptr);
		// The dialog must be on screen first, or the check that a refusal leaves it visible could
		// not pass. The result alone does not tell, because QDialog starts out as Rejected.
		dialog.show();
		Edit(dialog, c.control)->setText(c.text);
		PressOk(dialog);
		if (c.message)
		{
			EXPECT_EQ(std::vector<std::string>{c.message}, prompt.Texts()) << c.text.toStdString();
			EXPECT_TRUE(dialog.isVisible());
			EXPECT_EQ(QDialog::Rejected, dialog.result());
		}
		else
		{
			EXPECT_TRUE(prompt.Texts().empty()) << c.text.toStdString();
			EXPECT_EQ(QDialog::Accepted, dialog.result());
		}
	}
}

TEST(IoConfigDialog, BaudAndComPortRoundTrip)
{
	App();
	struct Case
	{
		int baudIn;
		int comIn;
		// Expected list positions after opening, where -1 means that nothing is selected.
		int baudEntry;
		int comEntry;
		int baudOut;
		int comOut;
	};
	// COM ports count from 1 and the list from 0, so port 3 is entry 2 and comes back as 3. The
	// rate 19200 is not in the list: nothing is selected, and OK then returns -1 as the baud rate.
	const Case cases[] = {
		{19200, 3, -1, 2, -1, 3},
		{9600, 1, 2, 0, 9600, 1},
		{2400, 4, 0, 3, 2400, 4},
	};
	for (const Case& c : cases)
	{
		acs::IoConfigValues values = LibraryValues();
		values.type = acs::IOT_SERIAL;
		values.baudRate = c.baudIn;
		values.comPort = c.comIn;
		values.parity = 1;
		CIoConfigDialog dialog(values, nullptr);
		EXPECT_EQ(c.baudEntry, Combo(dialog, IDC_BAUD_RATE)->currentIndex()) << c.baudIn;
		EXPECT_EQ(c.comEntry, Combo(dialog, IDC_COM_PORT)->currentIndex()) << c.comIn;
		EXPECT_EQ(1, Combo(dialog, IDC_PARITY)->currentIndex());
		PressOk(dialog);
		EXPECT_EQ(QDialog::Accepted, dialog.result());
		EXPECT_EQ(c.baudOut, dialog.Values().baudRate);
		EXPECT_EQ(c.comOut, dialog.Values().comPort);
		EXPECT_EQ(1, dialog.Values().parity);
		EXPECT_EQ(acs::IOT_SERIAL, dialog.Values().type);
	}
}

TEST(IoConfigDialog, CancelKeepsTheCallersValues)
{
	App();
	acs::CACPowerSource source;
	CIoConfigEditor editor(nullptr);
	acs::IoConfigValues values = LibraryValues();
	// Edit() blocks in the dialog's own event loop, so the cancelling is queued beforehand and
	// runs inside that loop. Without the reject() the test would not return.
	QTimer::singleShot(0, [] {
		for (QWidget* window : QApplication::topLevelWidgets())
			if (auto* dialog = qobject_cast<CIoConfigDialog*>(window); dialog && dialog->isVisible())
			{
				// A change is made before cancelling so that there is something to discard: the
				// caller must still see 5, not 9.
				Edit(*dialog, IDC_ADDRESS)->setText(QStringLiteral("9"));
				dialog->reject();
			}
	});
	EXPECT_FALSE(editor.Edit(values, source));
	EXPECT_EQ(5, values.address);
}
