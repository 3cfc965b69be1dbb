#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourAllowed(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
