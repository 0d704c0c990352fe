// The measurement report as a PDF a lab can file: date, source and connection, output settings, the
// readings with their units, the plots as drawn (vectors) and, when shown, the harmonic pre-test.
#pragma once

#include <QString>

class CACsrcView;

namespace acs {
class CAcsdeskDoc;
}

// False with a message in `error` when the file cannot be written.
bool WriteMeasurementReport(const QString& path, acs::CAcsdeskDoc& document, CACsrcView& view, QString& error);
