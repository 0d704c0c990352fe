// libFuzzer target: any bytes loaded as a ".wfm" file or imported as waveform text. The first byte
// chooses the reader; the data set must stay whole whether the file is taken or refused.
#include "FuzzFile.h"
#include "waveforms/ArbWaveform.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
	if (size < 1)
		return 0;
	const std::string& path = WriteFuzzFile(data + 1, size - 1);
	acs::ArbWaveform waveform;
	switch (data[0] % 5)
	{
	case 0: waveform.LoadWfm(path); break;
	case 1: waveform.ImportText(path, false, true); break;
	case 2: waveform.ImportText(path, false, false); break;
	case 3: waveform.ImportText(path, true, true); break;
	case 4: waveform.ImportText(path, true, false); break;
	}
	// What the editor does next with a loaded data set: a redisplay of what the display mode shows.
	waveform.ReseedNoise();
	const int shown = waveform.displayMode == acs::WaveModeHarmonics ? acs::WAVE_HARMONICS : acs::WAVE_SAMPLES;
	for (int i = 0; i < shown; i += 7)
		waveform.ProcessedValue(i);
	return 0;
}
