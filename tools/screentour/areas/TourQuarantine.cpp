#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourQuarantine(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
