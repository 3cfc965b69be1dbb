#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourSettings(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
