/*
 * Keeps the program-wide pointers to the installed traffic sink and viewer host, null until
 * installed; it neither owns nor deletes the objects.
 */
#include "TrafficSink.h"

namespace acs {

namespace {

TrafficSink* g_trafficSink = nullptr;
CommandViewerHost* g_viewerHost = nullptr;

} // namespace

TrafficSink* CurrentTrafficSink() { return g_trafficSink; }
void InstallTrafficSink(TrafficSink* sink) { g_trafficSink = sink; }

CommandViewerHost* CurrentCommandViewerHost() { return g_viewerHost; }
void InstallCommandViewerHost(CommandViewerHost* host) { g_viewerHost = host; }

} // namespace acs
