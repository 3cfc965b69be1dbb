#include "../ScreenTour.h"
#include "../TourAreas.h"

void tourHistory(ScreenTour& tour)
{
    Q_UNUSED(tour);
}
