#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourScan(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
